/*
 * Mirrors a LinkOptionsForm in a modal dialog. The constructor builds the labels, boxes, check
 * box, frames and buttons, then render copies the form's captions, texts, flags and twip positions
 * into them. Each operator event reaches the form first: typing writes straight into the form's
 * strings, hovering calls mouseOver, and the buttons call the form's OK and Cancel handlers.
 * render runs again after each of these. The dialog opens and closes only as the form's visible
 * flag says, and a focus request from the form is acted on once and then cleared.
 */
#include "OptionsDialog.h"

#include "Style.h"
#include "Twips.h"
#include "setup/LinkOptionsForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The row a label or box belongs to, for hover help.
const char kFieldProperty[] = "orbiselField";

using Field = LinkOptionsForm::Field;

void setToolTipOf(QWidget *w)
{
    // The tip is looked up by object name, so the name must be set before this call; the same text
    // also serves screen readers.
    const QString tip = LinkOptionsForm::toolTip(w->objectName());
    w->setToolTip(tip);
    w->setAccessibleDescription(tip);
}

QLabel *makeLabel(const QString &name, QWidget *parent, std::optional<Field> field)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    // eventFilter reads this property on Enter to tell the form which row is hovered; a label made
    // without a field carries none.
    if (field)
        l->setProperty(kFieldProperty, static_cast<int>(*field));
    setToolTipOf(l);
    return l;
}

void renderLabel(QLabel *w, const Label &l, const Twips &t)
{
    w->setGeometry(t.toPixels(l.left, l.top, l.width, l.height));
    w->setVisible(l.visible);
    // Carriage returns in the form's captions become line feeds, which QLabel breaks lines on.
    const QString text = QString(l.caption).replace(u'\r', u'\n');
    if (w->text() != text)
        w->setText(text);
    const QFont font = toFont(l.font, w->font());
    if (w->font() != font)
        w->setFont(font);
    // The dialog font on this system may run wider than the one the layout was made for.
    if (!w->wordWrap()) {
        // For example, text 100 pixels wide needs 102: a label placed 90 wide grows to 102 with
        // its left edge and height kept, while a wider label is left as placed.
        const int textWidth = w->fontMetrics().horizontalAdvance(text) + 2;
        if (w->width() < textWidth)
            w->resize(textWidth, w->height());
    }
}

void renderFrame(QGroupBox *w, const Frame &f, const Twips &t)
{
    w->setGeometry(t.toPixels(f.left, f.top, f.width, f.height));
    w->setVisible(f.visible);
    if (w->title() != f.caption)
        w->setTitle(f.caption);
}

void renderBox(QLineEdit *w, const QString &text, int left, int top, const Twips &t)
{
    // Every box has the same size in twips; only its place differs.
    w->setGeometry(t.toPixels(left, top, LinkOptionsForm::kBoxWidth, LinkOptionsForm::kBoxHeight));
    // Only a real change is written: rewriting the same text would move the caret.
    if (w->text() != text) {
        // The form's text is written back without raising any of the box's signals.
        const QSignalBlocker block(w);
        w->setText(text);
    }
}

} // namespace

OptionsDialog::OptionsDialog(LinkOptionsForm &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(u"LinkOptionsForm"_s);
    setModal(true);

    m_lblRefresh = makeLabel(u"lblRefresh"_s, this, Field::Refresh);
    m_txtRefreshRate
        = addBox(u"txtRefreshRate"_s, this, int(Field::Refresh), &m_form.txtRefreshRate);
    m_lblTimeout = makeLabel(u"lblTimeout"_s, this, Field::Timeout);
    m_txtTimeout = addBox(u"txtTimeout"_s, this, int(Field::Timeout), &m_form.txtTimeout);

    m_frIP = new QGroupBox(this);
    m_frIP->setObjectName(u"frIP"_s);
    m_lblIP = makeLabel(u"lblIP"_s, m_frIP, Field::IP);
    m_txtIP = addBox(u"txtIP"_s, m_frIP, int(Field::IP), &m_form.txtIP);
    m_txtIP->setMaxLength(LinkOptionsForm::kIPMaxLength);
    // Key presses in the IP box are screened by eventFilter through the form's onAddressKey.
    m_txtIP->installEventFilter(this);
    m_lblIpPort = makeLabel(u"lblIpPort"_s, m_frIP, Field::IpPort);
    m_txtIpPort = addBox(u"txtIpPort"_s, m_frIP, int(Field::IpPort), &m_form.txtIpPort);
    m_lblPassword = makeLabel(u"lblPassword"_s, m_frIP, Field::Password);
    m_txtPassword = addBox(u"txtPassword"_s, m_frIP, int(Field::Password), &m_form.txtPassword);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    // The password box echoes the character this style names instead of the platform's own.
    m_txtPassword->setStyleSheet(u"lineedit-password-character: 42"_s); // "*"

    m_chkAutoReconnect = new QCheckBox(this);
    m_chkAutoReconnect->setObjectName(u"chkAutoReconnect"_s);
    setToolTipOf(m_chkAutoReconnect);
    // The form follows the operator's click at once; render's own setChecked is blocked, so it
    // never echoes back here.
    connect(m_chkAutoReconnect, &QCheckBox::toggled, this,
        [this](bool on) { m_form.autoReconnect = on; });

    m_FrHelp = new QGroupBox(this);
    m_FrHelp->setObjectName(u"FrHelp"_s);
    m_lblHelp = makeLabel(u"lblHelp"_s, m_FrHelp, std::nullopt);
    m_lblHelp->setWordWrap(true);
    m_lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_cmdOk = new QPushButton(this);
    m_cmdOk->setObjectName(u"cmdOk"_s);
    m_cmdOk->setAutoDefault(false);
    // Return in a box is OK, as in every other dialog.
    m_cmdOk->setDefault(true);
    setToolTipOf(m_cmdOk);
    m_cmdCancel = new QPushButton(this);
    m_cmdCancel->setObjectName(u"cmdCancel"_s);
    m_cmdCancel->setAutoDefault(false);
    setToolTipOf(m_cmdCancel);

    for (QLabel *l : {m_lblRefresh, m_lblTimeout, m_lblIP, m_lblIpPort, m_lblPassword})
        l->installEventFilter(this);

    connect(m_cmdOk, &QPushButton::clicked, this, [this] {
        m_form.onOkClicked();
        // Whether the dialog closes is the form's choice: it stays open while the form keeps
        // visible set.
        finishIfHidden();
    });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] {
        m_form.onCancelClicked();
        finishIfHidden();
    });
    render();
}

QLineEdit *OptionsDialog::addBox(const QString &name, QWidget *parent, int field, QString *text)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setProperty(kFieldProperty, field);
    setToolTipOf(box);
    box->installEventFilter(this);
    // textEdited fires only on the operator's edits, never on setText, so render's write-back
    // cannot loop into the form.
    connect(box, &QLineEdit::textEdited, this, [text](const QString &typed) { *text = typed; });
    return box;
}

void OptionsDialog::render()
{
    const Twips t(this);
    setWindowTitle(m_form.caption);
    // The form's size includes the window's border and title bar; taking those away leaves the
    // client area, fixed so it cannot be resized.
    setFixedSize(t.toPixelsX(m_form.width - LinkOptionsForm::kNonClientWidth),
        t.toPixelsY(m_form.height - LinkOptionsForm::kNonClientHeight));

    renderLabel(m_lblRefresh, m_form.lblRefresh, t);
    renderLabel(m_lblTimeout, m_form.lblTimeout, t);
    const int left = LinkOptionsForm::kBoxLeft;
    const int raise = LinkOptionsForm::kBoxRaise;
    // Each box sits at a common left and is raised above its label's top, for example a label at
    // 600 twips with a raise of 30 puts the box at 570.
    renderBox(m_txtRefreshRate, m_form.txtRefreshRate, left, m_form.lblRefresh.top - raise, t);
    renderBox(m_txtTimeout, m_form.txtTimeout, left, m_form.lblTimeout.top - raise, t);

    renderFrame(m_frIP, m_form.frIP, t);
    renderLabel(m_lblIP, m_form.lblIP, t);
    renderLabel(m_lblIpPort, m_form.lblIpPort, t);
    renderLabel(m_lblPassword, m_form.lblPassword, t);
    // Widgets inside frIP are placed relative to the frame, so the dialog-wide left moves by the
    // frame's left: 2000 with the frame at 120 gives 1880.
    const int inner = left - m_form.frIP.left;
    renderBox(m_txtIP, m_form.txtIP, inner, m_form.lblIP.top - raise, t);
    renderBox(m_txtIpPort, m_form.txtIpPort, inner, m_form.lblIpPort.top - raise, t);
    renderBox(m_txtPassword, m_form.txtPassword, inner, m_form.lblPassword.top - raise, t);

    {
        const Label &l = m_form.chkAutoReconnect;
        const QSignalBlocker block(m_chkAutoReconnect);
        m_chkAutoReconnect->setText(l.caption);
        m_chkAutoReconnect->setGeometry(t.toPixels(l.left, l.top, l.width, l.height));
        m_chkAutoReconnect->setVisible(l.visible);
        m_chkAutoReconnect->setChecked(m_form.autoReconnect);
    }

    renderFrame(m_FrHelp, m_form.FrHelp, t);
    renderLabel(m_lblHelp, m_form.lblHelp, t);

    m_cmdOk->setText(m_form.cmdOk.caption);
    m_cmdOk->setEnabled(m_form.cmdOk.enabled);
    m_cmdOk->setGeometry(t.toPixels(LinkOptionsForm::kOkLeft, m_form.buttonTop,
        LinkOptionsForm::kButtonWidth, LinkOptionsForm::kButtonHeight));
    m_cmdCancel->setText(m_form.cmdCancel.caption);
    m_cmdCancel->setEnabled(m_form.cmdCancel.enabled);
    m_cmdCancel->setGeometry(t.toPixels(LinkOptionsForm::kCancelLeft, m_form.buttonTop,
        LinkOptionsForm::kButtonWidth, LinkOptionsForm::kButtonHeight));
}

void OptionsDialog::run()
{
    // The form is activated before the first render so the dialog opens showing what activation
    // set; the selected refresh text is replaced by the first key typed. Without the form's
    // visible flag the dialog never opens.
    m_form.onActivate();
    render();
    m_txtRefreshRate->setFocus();
    m_txtRefreshRate->selectAll();
    if (m_form.visible)
        exec();
}

void OptionsDialog::finishIfHidden()
{
    render();
    // std::exchange takes the request and clears it, so the focus moves once; a field not named
    // below falls to the refresh-rate box.
    if (const std::optional<Field> f = std::exchange(m_form.focusRequest, std::nullopt)) {
        QLineEdit *box = *f == Field::IP ? m_txtIP
            : *f == Field::IpPort        ? m_txtIpPort
            : *f == Field::Password      ? m_txtPassword
            : *f == Field::Timeout       ? m_txtTimeout
                                         : m_txtRefreshRate;
        box->setFocus();
    }
    if (!m_form.visible && isVisible())
        accept();
}

void OptionsDialog::reject()
{
    // Escape and the close button arrive here; while the form shows, they go through its Cancel,
    // and the dialog closes only if the form then hides.
    if (m_form.visible)
        m_form.onCancelClicked();
    render();
    if (!m_form.visible)
        QDialog::reject();
}

bool OptionsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        const QVariant field = watched->property(kFieldProperty);
        if (field.isValid()) {
            // The form learns the hovered row, and render shows whatever the form changed for it.
            m_form.mouseOver(static_cast<Field>(field.toInt()));
            render();
        }
    } else if (watched == m_txtIP && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Enter, Escape, Tab and shortcuts are no typing and keep their usual work.
        const bool shortcut = (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && !(key->modifiers() & Qt::AltModifier);
        if (text.isEmpty() || shortcut)
            return false;
        for (const QChar c : text) {
            // A control character other than backspace passes to the box untouched. Any other
            // character the form refuses swallows the whole key press, so the box never sees it.
            if (c.category() == QChar::Other_Control && c != QChar(8))
                return false;
            if (!m_form.onAddressKey(c))
                return true;
        }
    }
    // When every character is accepted, the key goes on to the box as usual.
    return QDialog::eventFilter(watched, event);
}
