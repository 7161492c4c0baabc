#include "app/StringGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "gui/GridEdits.h"
#include "import/Findings.h"

namespace korvi {
namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);  // the platform's "sky blue"

// Whether a key press is one of the undo or redo shortcuts, and which.
enum class UndoKey { None, Undo, Redo };
UndoKey undoKeyOf(const QKeyEvent& key) {
    const QKeyCombination pressed = key.keyCombination();
    if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_Z)) return UndoKey::Undo;
    if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
        pressed == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z))
        return UndoKey::Redo;
    return UndoKey::None;
}

// The cell editor is open on the current cell all the time. Left alone it would take Ctrl+Z and
// Ctrl+Y for its own text even when it has nothing to undo, and the grid's undo would never be
// reached from the keyboard: it keeps them only while it has typing of its own to undo or redo.
class UndoKeysToGrid final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit) return false;
        const UndoKey key = undoKeyOf(*static_cast<QKeyEvent*>(event));
        if (key == UndoKey::Undo) return !edit->isUndoAvailable();
        if (key == UndoKey::Redo) return !edit->isRedoAvailable();
        return false;
    }
};

class FixedCellDelegate final : public QStyledItemDelegate {
public:
    FixedCellDelegate(InputTable& table, QObject* parent)
        : QStyledItemDelegate(parent), table_(table), undoKeys_(new UndoKeysToGrid(this)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) editor->installEventFilter(undoKeys_);
        return editor;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() < table_.fixedRows() || index.column() < table_.fixedCols())
            painter->fillRect(option.rect, kSkyBlue);
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    InputTable& table_;
    UndoKeysToGrid* undoKeys_;
};

}  // namespace

StringGrid::StringGrid(InputTable& table, QWidget* parent) : QTableView(parent), table_(table) {
    setObjectName(QStringLiteral("stgReadControlsFile"));
    findings_ = new FindingsModel(table_, this);
    setModel(findings_);
    connect(findings_, &FindingsModel::findingsChanged, this, [this] {
        if (std::size_t(currentFinding_) >= findings_->layout().findings().size())
            currentFinding_ = -1;
    });
    setItemDelegate(new FixedCellDelegate(table_, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Uniform rows keep scrolling of large sheets cheap.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    connect(&table_, &InputTable::colWidthChanged, this,
            [this](int col, int pixels) { setColumnWidth(col, pixels); });
    // A load resets the rows to the uniform height; only the empty design-time grid has its
    // taller third row.
    connect(&table_, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        fixRowNumberColumn();
    });
    connect(&table_, &InputTable::fixedCountsChanged, viewport(), qOverload<>(&QWidget::update));
    applyWidths();
    applyRowHeights();
}

int StringGrid::textWidth(QStringView text) const {
    return QFontMetrics(font()).horizontalAdvance(text.toString());
}

bool StringGrid::goToFinding(int finding) {
    const std::optional<GridCell> cell = findings_->layout().cellOf(finding);
    if (!cell) return false;
    const QModelIndex at = model()->index(cell->row, cell->col);
    setCurrentIndex(at);
    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
    currentFinding_ = finding;
    return true;
}

bool StringGrid::nextFinding() {
    const FindingsLayout& layout = findings_->layout();
    const QModelIndex at = currentIndex();
    const bool onCurrent = currentFinding_ >= 0 && at.isValid() &&
                           layout.cellOf(currentFinding_) == GridCell{at.row(), at.column()};
    int next = -1;
    if (onCurrent)
        next = layout.next(currentFinding_);
    else if (at.isValid())
        next = layout.nextFrom({at.row(), at.column()});
    else
        next = layout.next(-1);
    next = skipEdited(next, [&](int f) { return layout.next(f); });
    return next >= 0 && goToFinding(next);
}

bool StringGrid::previousFinding() {
    const FindingsLayout& layout = findings_->layout();
    const QModelIndex at = currentIndex();
    const bool onCurrent = currentFinding_ >= 0 && at.isValid() &&
                           layout.cellOf(currentFinding_) == GridCell{at.row(), at.column()};
    int previous = -1;
    if (onCurrent)
        previous = layout.previous(currentFinding_);
    else if (at.isValid())
        // The last finding before the cell: the one before the first at or after it.
        previous = layout.previous(layout.nextFrom({at.row(), at.column()}));
    else
        previous = layout.previous(-1);
    previous = skipEdited(previous, [&](int f) { return layout.previous(f); });
    return previous >= 0 && goToFinding(previous);
}

int StringGrid::skipEdited(int finding, const std::function<int(int)>& step) const {
    // A finding on a cell edited since the check judged a value the cell no longer holds: the
    // walk passes over it, as the tint does, until Check again judges the new value.
    const FindingsLayout& layout = findings_->layout();
    for (std::size_t tries = 0; finding >= 0 && tries < layout.walk().size(); ++tries) {
        const std::optional<GridCell> cell = layout.cellOf(finding);
        if (cell && !findings_->edited(*cell)) return finding;
        finding = step(finding);
    }
    return -1;
}

void StringGrid::applyWidths() {
    for (int c = 0; c < table_.colCount(); ++c) {
        const int w = table_.colWidth(c);
        if (w >= 0) setColumnWidth(c, w);
    }
}

void StringGrid::fixRowNumberColumn() {
    // The table's own rule leaves a delimited file's first column fixed (not editable) and a
    // sheet's row numbers editable; the grid turns that round. The row numbers are what findings
    // and the staged rows are matched by, so they stay as read; everything else is data.
    if (table_.loading()) return;
    table_.setFixedCols(hasRowNumberColumn(table_) ? 1 : 0);
}

void StringGrid::commitOpenEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void StringGrid::applyRowHeights() {
    if (table_.rowCount() > 2) setRowHeight(2, 39);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    dragRow_ = -1;
    if (at.isValid() && at.column() < table_.fixedCols() && at.row() >= table_.fixedRows()) {
        dragRow_ = at.row();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (dragRow_ >= 0) {
        setCursor(Qt::SizeVerCursor);
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (dragRow_ >= 0) {
        unsetCursor();
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) {
            if (edits_)
                edits_->moveRow(dragRow_, at.row());
            else
                table_.moveRowTo(dragRow_, at.row());
        }
        dragRow_ = -1;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

}  // namespace korvi
