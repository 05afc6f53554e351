#include "PanelWidget.h"

#include "Style.h"
#include "Twips.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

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

void renderLabel(QLabel *w, const Label &l, const Twips &t, const QFont &base)
{
    placeControl(w, l, t);
    if (w->text() != l.caption) {
        w->setText(l.caption);
        w->setAccessibleName(l.caption);
    }
    const QFont font = toFont(l.font, base);
    if (w->font() != font)
        w->setFont(font);
    // The substitute of the dialog font may run wider than the original: never clip a caption.
    const int textWidth = w->fontMetrics().horizontalAdvance(l.caption) + 2;
    if (w->width() < textWidth)
        w->resize(textWidth, w->height());
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, toColor(l.foreColor));
    pal.setColor(QPalette::Window, toColor(l.backColor));
    w->setPalette(pal);
}

QLabel *makeLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setAutoFillBackground(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

QPixmap takeButtonFace(int scale)
{
    QPixmap pm(25 * scale, 24 * scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // A red arrow pointing right into a bar: the stand-by source goes on air.
    p.setPen(QPen(QColor(96, 0, 0), 1));
    p.setBrush(QColor(220, 30, 30));
    const QPolygon arrow({QPoint(3, 8), QPoint(12, 8), QPoint(12, 3), QPoint(20, 12),
        QPoint(12, 21), QPoint(12, 16), QPoint(3, 16)});
    p.drawPolygon(arrow);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(21, 3, 2, 18);
    return pm;
}

namespace {

// The TAKE face of every panel: drawn once, for the larger sizes too, so that it stays sharp on
// a high-resolution screen. It goes with the application, as pixmaps must.
const QIcon &takeButtonIcon()
{
    static QIcon *face = nullptr;
    if (!face) {
        face = new QIcon;
        for (int scale : {1, 2, 3, 4})
            face->addPixmap(takeButtonFace(scale));
        qAddPostRoutine([] {
            delete face;
            face = nullptr;
        });
    }
    return *face;
}

} // namespace

PanelWidget::PanelWidget(int index, QWidget *parent) : QGroupBox(parent)
{
    const QString n = QString::number(index);
    setObjectName(u"frSourceBox_"_s + n);
    setAutoFillBackground(true);
    setFlat(false);

    lblCurrentInput = makeLabel(u"lblCurrentInput_"_s + n, this);
    lblPreset = makeLabel(u"lblPreset_"_s + n, this);
    lblTake = makeLabel(u"lblTake_"_s + n, this);
    lblHeading = makeLabel(u"lblHeading_"_s + n, this);
    lblPresetHeading = makeLabel(u"lblPresetHeading_"_s + n, this);

    cmdTake = new QToolButton(this);
    cmdTake->setObjectName(u"cmdTake_"_s + n);
    cmdTake->setIcon(takeButtonIcon());
    cmdTake->setAccessibleName(u"TAKE"_s);
    cmdTake->setFocusPolicy(Qt::StrongFocus);

    cmboSourceSelect = new QComboBox(this);
    cmboSourceSelect->setObjectName(u"cmboSourceSelect_"_s + n);
    cmboSourceSelect->setAccessibleName(u"Stand By Source"_s);
    // Thousands of entries: never measure them all to size the box.
    cmboSourceSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmboSourceSelect->setMinimumContentsLength(8);
    // One model filled in one step; the drop-down need not measure each row.
    m_sources = new QStringListModel(this);
    cmboSourceSelect->setModel(m_sources);
    if (auto *view = qobject_cast<QListView *>(cmboSourceSelect->view()))
        view->setUniformItemSizes(true);

    // The stand-by label takes the focus too, so that the list opens from the keyboard.
    lblPreset->setFocusPolicy(Qt::StrongFocus);
    lblPreset->installEventFilter(this);
    lblCurrentInput->installEventFilter(this);
    lblHeading->installEventFilter(this);
    lblPresetHeading->installEventFilter(this);
    cmboSourceSelect->installEventFilter(this);
    cmdTake->installEventFilter(this);
    connect(cmboSourceSelect, &QComboBox::activated, this, &PanelWidget::sourceChosen);
    connect(cmdTake, &QToolButton::clicked, this, &PanelWidget::takeClicked);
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

bool PanelWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblPreset && isClick(watched, event)) {
        emit presetClicked(false);
    } else if (watched == lblPreset && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit presetClicked(true);
            return true;
        }
    } else if (watched == lblCurrentInput && isClick(watched, event)) {
        emit currentInputClicked();
    } else if (watched == lblHeading && isClick(watched, event)) {
        emit headingClicked();
    } else if (watched == lblPresetHeading && isClick(watched, event)) {
        emit presetHeadingClicked();
    } else if (watched == cmboSourceSelect && event->type() == QEvent::FocusOut) {
        // Dropping the list down moves the focus into its popup; that is no loss of focus,
        // whatever reason the window system gives for it.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !popupShown())
            emit listLostFocus();
    } else if (watched == cmdTake
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        emit takePressed();
    }
    return QGroupBox::eventFilter(watched, event);
}

bool PanelWidget::popupShown() const
{
    const QWidget *popup = cmboSourceSelect->view()->window();
    return popup != cmboSourceSelect->window() && popup->isVisible();
}

void PanelWidget::render(const DisplayPanel &panel)
{
    // Ten times a second for every panel: what has not changed is not rendered again.
    if (m_rendered && m_renderedDpi == logicalDpiX() && *m_rendered == panel)
        return;
    m_rendered = panel;
    m_renderedDpi = logicalDpiX();
    const Twips t(this);
    const Frame &f = panel.frSourceBox;
    // The frame's place inside the holder is set by the main window.
    setVisible(f.visible);
    if (title() != f.caption)
        setTitle(f.caption);
    const QFont frameFont = toFont(f.font, QFont());
    if (QGroupBox::font() != frameFont)
        setFont(frameFont);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toColor(f.foreColor));
    pal.setColor(QPalette::Window, toColor(f.backColor));
    setPalette(pal);

    const QFont childBase; // children take the dialog font, not the frame's
    renderLabel(lblHeading, panel.lblHeading, t, childBase);
    renderLabel(lblCurrentInput, panel.lblCurrentInput, t, childBase);
    renderLabel(lblPresetHeading, panel.lblPresetHeading, t, childBase);
    renderLabel(lblPreset, panel.lblPreset, t, childBase);
    renderLabel(lblTake, panel.lblTake, t, childBase);
    placeControl(cmdTake, panel.cmdTake, t);
    // Lit while its take waits for the server's confirmation. Not shown by pressing it: the
    // button's own pressed state belongs to the mouse and the keys, and a click would be lost.
    if (cmdTake->property("pending").toBool() != panel.cmdTake.down) {
        cmdTake->setProperty("pending", panel.cmdTake.down);
        QPalette pal = cmdTake->palette();
        pal.setColor(QPalette::Button,
            panel.cmdTake.down ? QColor(255, 214, 102) : palette().color(QPalette::Button));
        cmdTake->setPalette(pal);
        cmdTake->setAutoFillBackground(panel.cmdTake.down);
        cmdTake->setAccessibleDescription(panel.cmdTake.down ? u"pending"_s : QString());
    }
    // 25 x 24 pixels at 96 dpi, larger as the screen's logical resolution is higher.
    cmdTake->setIconSize(QSize(t.toPixelsX(kTakeFaceWidth), t.toPixelsY(kTakeFaceHeight)));

    const ComboBox &c = panel.cmboSourceSelect;
    const QSignalBlocker block(cmboSourceSelect);
    placeControl(cmboSourceSelect, c, t);
    cmboSourceSelect->resize(cmboSourceSelect->width(), cmboSourceSelect->sizeHint().height());
    if (m_listRevision != c.revision) {
        m_sources->setStringList(c.items);
        m_listRevision = c.revision;
    }
    if (cmboSourceSelect->currentIndex() != c.listIndex)
        cmboSourceSelect->setCurrentIndex(c.listIndex);
    const QFont listFont = toFont(c.font, childBase);
    if (cmboSourceSelect->font() != listFont)
        cmboSourceSelect->setFont(listFont);
    // Like the captions, the chosen entry is never cut short ("No Salvos" is nine letters).
    QStyleOptionComboBox box;
    box.initFrom(cmboSourceSelect);
    const QFontMetrics listMetrics(listFont);
    const int listWidth
        = cmboSourceSelect->style()
              ->sizeFromContents(QStyle::CT_ComboBox, &box,
                  QSize(listMetrics.horizontalAdvance(cmboSourceSelect->currentText()),
                      listMetrics.height()),
                  cmboSourceSelect)
              .width();
    if (cmboSourceSelect->width() < listWidth)
        cmboSourceSelect->resize(listWidth, cmboSourceSelect->height());
    QPalette listPal = cmboSourceSelect->palette();
    listPal.setColor(QPalette::Text, toColor(c.foreColor));
    listPal.setColor(QPalette::ButtonText, toColor(c.foreColor));
    cmboSourceSelect->setPalette(listPal);
}
