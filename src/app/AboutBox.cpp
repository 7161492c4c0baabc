/*
 * Draws the About box's artwork in code and sets up the dialog around it. The constructor builds
 * the form, then installs the picture and watches its mouse events. It styles the version label
 * and only then fills in its text. A released mouse button on the picture is turned into
 * Image1Click, which closes the box.
 */
#include "app/AboutBox.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/MainWindow.h"
#include "core/Version.h"
#include "ui_AboutBox.h"

namespace korvi {
namespace {

// The About box's artwork, drawn by the program: a sky gradient, a stylised leaf and beetle,
// and the program's name.
QPixmap artwork() {
    QPixmap pixmap(580, 350);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 350);
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(1, QColor(0xa6, 0xca, 0xf0));
    // A new QPixmap's pixels are undefined; this fill covers the whole rectangle with the gradient
    // before anything else is drawn.
    p.fillRect(pixmap.rect(), sky);

    QPainterPath leaf;
    leaf.moveTo(70, 280);
    // Both curves end at the start point (70, 280), so the leaf is a closed outline; the line
    // drawn after it is the midrib.
    leaf.cubicTo(60, 180, 140, 110, 230, 90);
    leaf.cubicTo(220, 190, 160, 270, 70, 280);
    p.setPen(QPen(QColor(0x1b, 0x5e, 0x20), 3));
    p.setBrush(QColor(0x4c, 0xaf, 0x50));
    p.drawPath(leaf);
    p.drawLine(QPointF(70, 280), QPointF(215, 105));

    p.setBrush(QColor(0x3e, 0x27, 0x23));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(150, 200), 22, 30);
    p.drawEllipse(QPointF(150, 163), 12, 10);
    p.setPen(QPen(QColor(0x3e, 0x27, 0x23), 3));
    // Three legs per side, mirrored about x = 150: for side 1 and k 0 a leg runs from (168, 185)
    // to (186, 178), and each next leg starts 14 lower.
    for (int side : {-1, 1})
        for (int k = 0; k < 3; ++k)
            p.drawLine(QPointF(150 + side * 18, 185 + k * 14),
                       QPointF(150 + side * 36, 178 + k * 18));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(52);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(250, 90, 320, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Importer"));
    QFont sub(QStringLiteral("Arial"));
    sub.setPixelSize(16);
    p.setFont(sub);
    p.drawText(QRect(252, 160, 320, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Darwin Core import of natural-history collection records"));
    p.drawText(QRect(320, 272, 96, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version"));
    return pixmap;
}

}  // namespace

TfrmAboutBox::TfrmAboutBox(Tfrmmain& main, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmAboutBox>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    ui->Image1->setPixmap(artwork());
    // QLabel has no click signal, so the dialog filters the picture's events itself.
    ui->Image1->installEventFilter(this);
    // Font sizes in pixels, which a form cannot state.
    QFont versionFont(QStringLiteral("Arial"));
    versionFont.setPixelSize(16);
    ui->lblVersion->setFont(versionFont);
    QPalette palette = ui->lblVersion->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    ui->lblVersion->setPalette(palette);
    // Runs after the font is set, because adjustSize sizes the label to its text in that font.
    FormCreate(main);
}

TfrmAboutBox::~TfrmAboutBox() = default;

void TfrmAboutBox::FormCreate(Tfrmmain& main) {
    // One space of padding on each side of the version text.
    ui->lblVersion->setText(QLatin1Char(' ') + main.GetVersionInfo(programFilePath()) +
                            QLatin1Char(' '));
    ui->lblVersion->adjustSize();
}

bool TfrmAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        // Returning true consumes the release, so the label does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace korvi
