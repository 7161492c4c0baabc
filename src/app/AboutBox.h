#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAboutBox;
}

namespace korvi {

class Tfrmmain;

// The About box: artwork filling the window and the program version string. Created once at
// start-up and reused; a click on the picture closes it.
class TfrmAboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutBox(Tfrmmain& main, QWidget* parent = nullptr);
    ~TfrmAboutBox() override;
    Q_DISABLE_COPY_MOVE(TfrmAboutBox)

    void Image1Click() { close(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(Tfrmmain& main);

    std::unique_ptr<Ui::TfrmAboutBox> ui;
};

}  // namespace korvi
