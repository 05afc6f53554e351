#include "PanelWidget.h"

#include "Style.h"
#include "Twips.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The TAKE button's face, twips.
constexpr int kTakeFaceWidth = 375;
constexpr int kTakeFaceHeight = 360;

template<typename W>
void placeControl(W *w, const Control &c, const Twips &t)
{
    w->setGeometry(t.toPixels(c.left, c.top, c.width, c.height));
    w->setVisible(c.visible);
    w->setEnabled(c.enabled);
    if (w->toolTip() != c.toolTip) {
        w->setToolTip(c.toolTip);
        w->setAccessibleDescription(c.toolTip);
    }
}

void renderLabel(QLabel *w, const Label &l, const Twips &t, const QFont &base, int percent)
{
    placeControl(w, l, t);
    if (w->text() != l.caption) {
        w->setText(l.caption);
        w->setAccessibleName(l.caption);
    }
    const QFont font = toFont(l.font, base, percent);
    if (w->font() != font)
        w->setFont(font);
    // The substitute of the dialog font may run wider than the original: never clip a caption.
    const int textWidth = w->fontMetrics().horizontalAdvance(l.caption) + 2;
    if (w->width() < textWidth)
        w->resize(textWidth, w->height());
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText,
        toColor(l.stale ? staleColor(l.foreColor, l.backColor) : l.foreColor));
    pal.setColor(QPalette::Window, toColor(l.backColor));
    w->setPalette(pal);
}

// The colour that marks the panel the keys act on, and the control they go to.
const QColor kFocusMark(0, 90, 200);

// Over the whole panel, above its controls: marks the panel the keys act on, and the control
// they go to, where no control covers the mark. The mouse goes through it.
class FocusFrame : public QWidget
{
public:
    explicit FocusFrame(QWidget *panel) : QWidget(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || !parentWidget()->isAncestorOf(focus))
            return;
        QPainter p(this);
        QPen pen(kFocusMark, 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        // The controls' own focus frames are faint, and a label has none.
        if (focus->parentWidget() == parentWidget()) {
            pen.setWidth(2);
            p.setPen(pen);
            p.drawRect(QRectF(focus->geometry()).adjusted(-2, -2, 2, 2));
        }
    }
};

QLabel *makeLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setAutoFillBackground(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The style's own drop-down for a list: under the box, a number of entries high, with a scroll
// bar. The menu-like one some styles use instead grows as high as the screen for a long list,
// has no scroll bar, and measures every entry each time it drops down.
class ListDropStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returned) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle *listDropStyle()
{
    static QPointer<ListDropStyle> style;
    if (!style) {
        style = new ListDropStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

// Entries shown at once by the dropped-down list.
constexpr int kEntriesInSight = 16;

} // namespace

// The list's entries as the form has them, or those a filter leaves in sight; refilled in one
// step either way and never measured.
class SourceListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // `inSight`: the list positions of the entries to show, or all of them when null.
    void show(const QStringList &items, const std::vector<int> *inSight)
    {
        beginResetModel();
        m_items = items;
        m_filtered = inSight != nullptr;
        if (inSight)
            m_inSight = *inSight;
        else
            m_inSight.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        return m_filtered ? static_cast<int>(m_inSight.size()) : static_cast<int>(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const size_t row = static_cast<size_t>(index.row());
        const int entry = !m_filtered ? index.row() : row < m_inSight.size() ? m_inSight[row] : -1;
        return entry >= 0 && entry < m_items.size() ? QVariant(m_items[entry]) : QVariant();
    }

private:
    QStringList m_items;
    std::vector<int> m_inSight;
    bool m_filtered = false;
};

// The dropped-down entries with the filter line above them, in the room a tree view gives its
// header. The combo box counts that room in when it sizes the drop-down.
class SourceListView : public QListView
{
public:
    SourceListView()
    {
        filterLine = new QLineEdit(this);
        filterLine->setReadOnly(true);
        filterLine->setFocusPolicy(Qt::NoFocus);
        filterLine->setPlaceholderText(u"Find…"_s);
        // Every entry is as high as the first: the view lays out thousands without asking each.
        setUniformItemSizes(true);
    }

    void fitFilterLine()
    {
        const int height = filterLine->sizeHint().height();
        if (viewportMargins().top() != height)
            setViewportMargins(0, height, 0, 0);
        const QRect port = viewport()->geometry();
        filterLine->setGeometry(port.left(), port.top() - height, port.width(), height);
    }

    QLineEdit *filterLine = nullptr;

protected:
    void updateGeometries() override
    {
        QListView::updateGeometries();
        fitFilterLine();
    }
    // Half a page a notch: three entries a notch would take a thousand turns of the wheel to
    // cross a large switcher.
    void wheelEvent(QWheelEvent *event) override
    {
        m_wheel += event->angleDelta().y();
        const int notches = m_wheel / 120;
        m_wheel -= notches * 120;
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() - notches * std::max(1, bar->pageStep() / 2));
        event->accept();
    }

private:
    int m_wheel = 0;
};

// The source list. While a filter is typed its box goes on showing the stand-by entry, which the
// entries in sight may not hold.
class SourceListBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    void setFace(const QString &text, bool shown)
    {
        if (m_face == text && m_faceShown == shown)
            return;
        m_face = text;
        m_faceShown = shown;
        update();
    }
    void showPopup() override
    {
        if (auto *list = dynamic_cast<SourceListView *>(view()))
            list->fitFilterLine();
        QComboBox::showPopup();
        m_dropped = view()->window()->geometry();
        m_droppedRows = std::min(count(), maxVisibleItems());
        m_rowHeight = count() > 0 ? view()->visualRect(model()->index(0, 0)).height() : 0;
    }
    // The drop-down no higher than the entries in sight need, from the edge that meets the box;
    // never higher than it dropped down.
    void fitPopup()
    {
        QWidget *popup = view()->window();
        if (popup == window() || !popup->isVisible() || m_rowHeight <= 0)
            return;
        const int rows = std::clamp(count(), 1, std::max(m_droppedRows, 1));
        const int height = m_dropped.height() - (m_droppedRows - rows) * m_rowHeight;
        QRect place = m_dropped;
        if (m_dropped.top() >= mapToGlobal(rect().bottomLeft()).y())
            place.setHeight(height);
        else
            place.setTop(m_dropped.bottom() + 1 - height);
        if (popup->geometry() != place)
            popup->setGeometry(place);
    }

protected:
    void initStyleOption(QStyleOptionComboBox *option) const override
    {
        QComboBox::initStyleOption(option);
        if (m_faceShown)
            option->currentText = m_face;
    }

private:
    QString m_face;
    bool m_faceShown = false;
    QRect m_dropped;
    int m_droppedRows = 0;
    int m_rowHeight = 0;
};

PanelWidget::PanelWidget(int index, QWidget *parent) : QGroupBox(parent)
{
    const QString n = QString::number(index);
    setObjectName(u"frSourceBox_"_s + n);
    setAutoFillBackground(true);
    setFlat(false);

    inUseLabel = makeLabel(u"lblCurrentInput_"_s + n, this);
    standByLabel = makeLabel(u"lblPreset_"_s + n, this);
    takeCaption = makeLabel(u"lblTake_"_s + n, this);
    inUseHeading = makeLabel(u"lblHeading_"_s + n, this);
    standByHeading = makeLabel(u"lblPresetHeading_"_s + n, this);

    takeButton = new QToolButton(this);
    takeButton->setObjectName(u"cmdTake_"_s + n);
    takeButton->setIcon(takeButtonIcon(false));
    takeButton->setAccessibleName(u"TAKE"_s);
    takeButton->setFocusPolicy(Qt::StrongFocus);

    m_list = new SourceListBox(this);
    sourceList = m_list;
    sourceList->setObjectName(u"cmboSourceSelect_"_s + n);
    sourceList->setAccessibleName(u"Stand By Source"_s);
    // Set before the drop-down is made: it asks the style once what kind it is.
    sourceList->setStyle(listDropStyle());
    // Thousands of entries: never measure them all to size the box.
    sourceList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceList->setMinimumContentsLength(8);
    sourceList->setMaxVisibleItems(kEntriesInSight);
    m_view = new SourceListView;
    sourceList->setView(m_view);
    txtFilter = m_view->filterLine;
    txtFilter->setObjectName(u"txtFilter_"_s + n);
    // One model filled in one step; the drop-down need not measure each row.
    m_sources = new SourceListModel(this);
    sourceList->setModel(m_sources);

    // The stand-by label takes the focus too, so that the list opens from the keyboard.
    standByLabel->setFocusPolicy(Qt::StrongFocus);
    standByLabel->installEventFilter(this);
    inUseLabel->installEventFilter(this);
    inUseHeading->installEventFilter(this);
    standByHeading->installEventFilter(this);
    sourceList->installEventFilter(this);
    takeButton->installEventFilter(this);
    // After the drop-down's own: the filter sees the keys first.
    m_view->installEventFilter(this);
    m_view->window()->installEventFilter(this);
    connect(sourceList, &QComboBox::activated, this, &PanelWidget::sourceChosen);
    connect(takeButton, &QToolButton::clicked, this, &PanelWidget::takeClicked);
    // Tab goes from the stand-by source, or its open list, to this panel's TAKE, and only then
    // to the next panel.
    setTabOrder(standByLabel, sourceList);
    setTabOrder(sourceList, takeButton);
    m_focusFrame = new FocusFrame(this);
    m_focusFrame->raise();
}

namespace {

bool isClick(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    return mouse->button() == Qt::LeftButton
        && widget->rect().contains(mouse->position().toPoint());
}

} // namespace

void PanelWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(this, event))
        emit frameClicked();
    QGroupBox::mouseReleaseEvent(event);
}

bool PanelWidget::filtering() const
{
    return m_rendered && m_rendered->sourceList.filter.active();
}

bool PanelWidget::filterKey(QKeyEvent *key, bool shortcut)
{
    const bool dropped = popupShown();
    const int code = key->key();
    const QString text = key->text();
    const bool typed = !text.isEmpty() && text.front().isPrint()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    bool taken = false;
    if (code == Qt::Key_Escape || code == Qt::Key_Backspace) {
        // Without a filter they do what they did.
        taken = dropped && filtering();
    } else if (typed) {
        // On the box the space drops the list down, as it always did; in the drop-down it is
        // typed, as names hold blanks.
        taken = dropped || code != Qt::Key_Space;
    }
    if (!taken)
        return false;
    if (shortcut) {
        // Ours, not a shortcut's, nor the drop-down's closing key.
        key->accept();
        return true;
    }
    if (code == Qt::Key_Escape) {
        emit filterEscape();
    } else if (code == Qt::Key_Backspace) {
        emit filterBackspace();
    } else {
        if (!dropped)
            sourceList->showPopup();
        emit filterTyped(text);
    }
    return true;
}

bool PanelWidget::panelKey(QObject *watched, QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const int code = key->key();
    if (modifiers == Qt::ControlModifier && (code == Qt::Key_L || code == Qt::Key_Z)) {
        // Held down, it acts once.
        if (!key->isAutoRepeat())
            emit(code == Qt::Key_L ? lockKey() : takeBackKey());
        return true;
    }
    if ((code == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (code == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        const auto *control = static_cast<QWidget *>(watched);
        emit menuWanted(control->mapToGlobal(control->rect().center()), true);
        return true;
    }
    // In the list the arrows choose.
    if (watched == sourceList || modifiers != Qt::NoModifier)
        return false;
    switch (code) {
    case Qt::Key_Left:
        emit moveWanted(-1, 0);
        return true;
    case Qt::Key_Right:
        emit moveWanted(1, 0);
        return true;
    case Qt::Key_Up:
        emit moveWanted(0, -1);
        return true;
    case Qt::Key_Down:
        emit moveWanted(0, 1);
        return true;
    default:
        break;
    }
    if (watched == takeButton && (code == Qt::Key_Return || code == Qt::Key_Enter)) {
        // Enter is TAKE's key as Space is; held down, it takes once.
        if (!key->isAutoRepeat()) {
            emit takePressed();
            takeButton->animateClick();
        }
        return true;
    }
    const QString text = key->text();
    if (watched == standByLabel && !text.isEmpty() && text.front().isPrint()
        && code != Qt::Key_Space) {
        // Typing on the stand-by source opens its list and finds the source typed.
        emit presetClicked(true);
        if (sourceList->isVisible()) {
            sourceList->showPopup();
            emit filterTyped(text);
        }
        return true;
    }
    return false;
}

void PanelWidget::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuWanted(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
    event->accept();
}

void PanelWidget::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    m_focusFrame->setGeometry(rect());
}

bool PanelWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_view || watched == sourceList)
        && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
        && filterKey(static_cast<QKeyEvent *>(event), type == QEvent::ShortcutOverride)) {
        return true;
    }
    const bool control = watched == standByLabel || watched == takeButton || watched == sourceList;
    if (control && (type == QEvent::FocusIn || type == QEvent::FocusOut))
        m_focusFrame->update();
    if (control && type == QEvent::KeyPress && panelKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    if (m_view && watched == m_view->window() && watched != window()) {
        if (type == QEvent::Show)
            emit listDropped();
        else if (type == QEvent::Hide)
            emit listClosedUp();
        return QGroupBox::eventFilter(watched, event);
    }
    if (watched == standByLabel && isClick(watched, event)) {
        emit presetClicked(false);
    } else if (watched == standByLabel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit presetClicked(true);
            return true;
        }
    } else if (watched == inUseLabel && isClick(watched, event)) {
        emit currentInputClicked();
    } else if (watched == inUseHeading && isClick(watched, event)) {
        emit headingClicked();
    } else if (watched == standByHeading && isClick(watched, event)) {
        emit presetHeadingClicked();
    } else if (watched == sourceList && event->type() == QEvent::FocusOut) {
        // Dropping the list down moves the focus into its popup; that is no loss of focus,
        // whatever reason the window system gives for it.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !popupShown())
            emit listLostFocus();
    } else if (watched == takeButton
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        emit takePressed();
    }
    return QGroupBox::eventFilter(watched, event);
}

bool PanelWidget::popupShown() const
{
    const QWidget *popup = sourceList->view()->window();
    return popup != sourceList->window() && popup->isVisible();
}

void PanelWidget::render(const DisplayPanel &panel, int dpi)
{
    // Ten times a second for every panel: what has not changed is not rendered again.
    if (m_rendered && m_renderedDpi == dpi && *m_rendered == panel)
        return;
    // Only the controls that changed are rendered again: a take changes one label, and the
    // rest of the panel costs nothing (a take storm changes every panel many times a second).
    // Another screen resolution or another scale changes them all.
    const bool sameSize
        = m_rendered && m_renderedDpi == dpi && m_rendered->scalePercent == panel.scalePercent;
    const std::optional<DisplayPanel> before = sameSize ? std::move(m_rendered) : std::nullopt;
    m_rendered = panel;
    m_renderedDpi = dpi;
    const int percent = panel.scalePercent;
    const Twips t = Twips(this).scaledBy(percent);
    const Frame &f = panel.panelFrame;
    if (!before || !(before->panelFrame == f)) {
        // The frame's place inside the holder is set by the main window.
        setVisible(f.visible);
        if (title() != f.caption)
            setTitle(f.caption);
        const QFont frameFont = toFont(f.font, QFont(), percent);
        if (QGroupBox::font() != frameFont)
            setFont(frameFont);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, toColor(f.foreColor));
        pal.setColor(QPalette::Window, toColor(f.backColor));
        setPalette(pal);
    }

    const QFont childBase; // children take the dialog font, not the frame's
    const auto label = [&](QLabel *w, Label DisplayPanel::*member) {
        if (!before || !((*before).*member == panel.*member))
            renderLabel(w, panel.*member, t, childBase, percent);
    };
    label(inUseHeading, &DisplayPanel::inUseHeading);
    label(inUseLabel, &DisplayPanel::inUseLabel);
    label(standByHeading, &DisplayPanel::standByHeading);
    label(standByLabel, &DisplayPanel::standByLabel);
    label(takeCaption, &DisplayPanel::takeCaption);
    if (!before || !(before->takeButton == panel.takeButton))
        placeControl(takeButton, panel.takeButton, t);
    // Lit while its take waits for the server's confirmation. Not shown by pressing it: the
    // button's own pressed state belongs to the mouse and the keys, and a click would be lost.
    if (takeButton->property("pending").toBool() != panel.takeButton.down) {
        takeButton->setProperty("pending", panel.takeButton.down);
        QPalette pal = takeButton->palette();
        pal.setColor(QPalette::Button,
            panel.takeButton.down ? QColor(255, 214, 102) : palette().color(QPalette::Button));
        takeButton->setPalette(pal);
        takeButton->setAutoFillBackground(panel.takeButton.down);
        takeButton->setAccessibleDescription(panel.takeButton.down ? u"pending"_s : QString());
    }
    if (takeButton->property("locked").toBool() != panel.takeButton.locked) {
        takeButton->setProperty("locked", panel.takeButton.locked);
        takeButton->setIcon(takeButtonIcon(panel.takeButton.locked));
        takeButton->setAccessibleName(panel.takeButton.locked ? u"TAKE (locked)"_s : u"TAKE"_s);
    }
    // 25 x 24 pixels at 96 dpi, larger as the screen's logical resolution is higher and with
    // the panel's scale.
    if (!before)
        takeButton->setIconSize(QSize(t.toPixelsX(kTakeFaceWidth), t.toPixelsY(kTakeFaceHeight)));

    const ComboBox &c = panel.sourceList;
    if (before && before->sourceList == c)
        return;
    const QSignalBlocker block(sourceList);
    // The font first: the box is as high as its font needs.
    const QFont listFont = toFont(c.font, childBase, percent);
    if (sourceList->font() != listFont)
        sourceList->setFont(listFont);
    placeControl(sourceList, c, t);
    sourceList->resize(sourceList->width(), sourceList->sizeHint().height());
    const ListFilter &filter = c.filter;
    const bool refilled = m_listRevision != c.revision || m_filterRevision != filter.revision;
    if (refilled) {
        m_sources->show(c.items, filter.active() ? &filter.entries : nullptr);
        m_listRevision = c.revision;
        m_filterRevision = filter.revision;
        txtFilter->setText(filter.text);
    }
    const int chosen = filter.shownAt(c.listIndex);
    if (sourceList->currentIndex() != chosen)
        sourceList->setCurrentIndex(chosen);
    m_list->setFace(c.text(), filter.active());
    if (refilled && popupShown()) {
        m_list->fitPopup();
        const QModelIndex highlighted = m_sources->index(filter.active() ? filter.current : chosen);
        m_view->setCurrentIndex(highlighted);
        if (highlighted.isValid())
            m_view->scrollTo(highlighted);
        else
            m_view->scrollToTop();
    }
    // Like the captions, the chosen entry is never cut short ("No Salvos" is nine letters).
    QStyleOptionComboBox box;
    box.initFrom(sourceList);
    const QFontMetrics listMetrics(listFont);
    const int listWidth = sourceList->style()
                              ->sizeFromContents(QStyle::CT_ComboBox, &box,
                                  QSize(listMetrics.horizontalAdvance(sourceList->currentText()),
                                      listMetrics.height()),
                                  sourceList)
                              .width();
    if (sourceList->width() < listWidth)
        sourceList->resize(listWidth, sourceList->height());
    QPalette listPal = sourceList->palette();
    listPal.setColor(QPalette::Text, toColor(c.foreColor));
    listPal.setColor(QPalette::ButtonText, toColor(c.foreColor));
    sourceList->setPalette(listPal);
}
