/*
 * Renders an AboutForm into Qt widgets that the constructor makes once, one per form control, each
 * with the control's name as its object name. render() copies each control's geometry, visibility,
 * caption and font from the form, converting form units to pixels through Twips. Button clicks and
 * Escape go to the form first. The dialog then renders again and closes only when the form has
 * hidden itself, so the form decides how long the box stays open.
 */
#include "AboutDialog.h"

#include "Style.h"
#include "Twips.h"
#include "setup/AboutForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The text with its accessible name, and the font, are set only when they differ, so repeated
// renders leave unchanged labels alone. Carriage returns in the caption become line breaks.
void renderLabel(QLabel *w, const Label &l, const Twips &t)
{
    w->setGeometry(t.toPixels(l.left, l.top, l.width, l.height));
    w->setVisible(l.visible);
    const QString text = QString(l.caption).replace(u'\r', u'\n');
    if (w->text() != text) {
        w->setText(text);
        w->setAccessibleName(text);
    }
    const QFont font = toFont(l.font, w->font());
    if (w->font() != font)
        w->setFont(font);
}

void renderFrame(QGroupBox *w, const Frame &f, const Twips &t)
{
    w->setGeometry(t.toPixels(f.left, f.top, f.width, f.height));
    w->setVisible(f.visible);
    if (w->title() != f.caption)
        w->setTitle(f.caption);
}

} // namespace

// Every length is a fraction of size. With size 64: margin is 14.08, step is (64 - 28.16) / 3 =
// 11.95, the grid lines run from 6.4 to 57.6, and the pen is max(1, 1.6) = 1.6 wide. Dot dest sits
// in column dest and row routes[dest], so there is one dot per column, and the first is drawn in
// its own colour.
QPixmap AboutDialog::picture(int size)
{
    // A crosspoint matrix: sources run across, destinations down, a few routes lit.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath back;
    back.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 8, s / 8);
    p.fillPath(back, QColor(24, 52, 96));
    p.setPen(QPen(QColor(40, 80, 140), 1));
    p.drawPath(back);

    constexpr int kLines = 4;
    const qreal margin = s * 0.22;
    const qreal step = (s - 2 * margin) / (kLines - 1);
    p.setPen(QPen(QColor(150, 175, 210), qMax<qreal>(1, s / 40)));
    for (int i = 0; i < kLines; ++i) {
        const qreal at = margin + i * step;
        p.drawLine(QPointF(s * 0.1, at), QPointF(s * 0.9, at));
        p.drawLine(QPointF(at, s * 0.1), QPointF(at, s * 0.9));
    }
    // One source per destination, as a router holds them.
    const int routes[kLines] = {2, 0, 3, 1};
    p.setPen(Qt::NoPen);
    for (int dest = 0; dest < kLines; ++dest) {
        const QPointF centre(margin + dest * step, margin + routes[dest] * step);
        p.setBrush(dest == 0 ? QColor(255, 190, 40) : QColor(90, 220, 120));
        p.drawEllipse(centre, s / 14, s / 14);
    }
    return pixmap;
}

AboutDialog::AboutDialog(AboutForm &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(u"AboutForm"_s);
    setModal(true);

    m_Image1 = addLabel(u"Image1"_s, this);
    m_lblVEQtitle = addLabel(u"lblVEQtitle"_s, this);
    m_lblVEQaddress = addLabel(u"lblVEQaddress"_s, this);
    m_lblVEQaddress2 = addLabel(u"lblVEQaddress2"_s, this);

    m_frmVersionInfo = new QGroupBox(this);
    m_frmVersionInfo->setObjectName(u"frmVersionInfo"_s);
    m_lblVersionInfo = addLabel(u"lblVersionInfo"_s, m_frmVersionInfo);
    m_lblVersionInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_frmSetupInfo = new QGroupBox(this);
    m_frmSetupInfo->setObjectName(u"frmSetupInfo"_s);
    m_lblSrvLoc = addLabel(u"lblSrvLoc"_s, m_frmSetupInfo);
    m_lblServerLocation = addLabel(u"lblServerLocation"_s, m_frmSetupInfo);
    m_lblOtCtl = addLabel(u"lblOtCtl"_s, m_frmSetupInfo);
    m_lblOutputControlled = addLabel(u"lblOutputControlled"_s, m_frmSetupInfo);
    m_lblRefresh = addLabel(u"lblRefresh"_s, m_frmSetupInfo);
    m_lblRate = addLabel(u"lblRate"_s, m_frmSetupInfo);
    m_lblTimeOutPeriod = addLabel(u"lblTimeOutPeriod"_s, m_frmSetupInfo);
    m_LblTimeOut = addLabel(u"LblTimeOut"_s, m_frmSetupInfo);

    m_cmdAboutquit = new QPushButton(this);
    m_cmdAboutquit->setObjectName(u"cmdAboutquit"_s);
    m_cmdAboutquit->setAutoDefault(false);
    m_cmdAboutquit->setDefault(true);
    connect(m_cmdAboutquit, &QPushButton::clicked, this, [this] {
        m_form.onCloseClicked();
        finishIfHidden();
    });
    // Rendered here so the widgets have their texts and sizes before run() shows the dialog.
    render();
}

QLabel *AboutDialog::addLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void AboutDialog::render()
{
    const Twips t(this);
    setWindowTitle(m_form.caption);
    // The form's size includes the window frame; subtracting its non-client constants leaves the
    // client area the dialog is fixed to.
    setFixedSize(t.toPixelsX(m_form.width - AboutForm::kNonClientWidth),
        t.toPixelsY(m_form.height - AboutForm::kNonClientHeight));

    const Control &image = m_form.Image1;
    const QRect imageRect = t.toPixels(image.left, image.top, image.width, image.height);
    m_Image1->setGeometry(imageRect);
    m_Image1->setVisible(image.visible);
    if (m_Image1->pixmap().size() != imageRect.size())
        m_Image1->setPixmap(picture(qMin(imageRect.width(), imageRect.height())));

    renderLabel(m_lblVEQtitle, m_form.lblVEQtitle, t);
    renderLabel(m_lblVEQaddress, m_form.lblVEQaddress, t);
    renderLabel(m_lblVEQaddress2, m_form.lblVEQaddress2, t);
    renderFrame(m_frmVersionInfo, m_form.frmVersionInfo, t);
    renderLabel(m_lblVersionInfo, m_form.lblVersionInfo, t);
    renderFrame(m_frmSetupInfo, m_form.frmSetupInfo, t);
    renderLabel(m_lblSrvLoc, m_form.lblSrvLoc, t);
    renderLabel(m_lblServerLocation, m_form.lblServerLocation, t);
    // A long server path may not fit its label: the tool tip shows it whole.
    m_lblServerLocation->setToolTip(m_form.lblServerLocation.caption);
    renderLabel(m_lblOtCtl, m_form.lblOtCtl, t);
    renderLabel(m_lblOutputControlled, m_form.lblOutputControlled, t);
    renderLabel(m_lblRefresh, m_form.lblRefresh, t);
    renderLabel(m_lblRate, m_form.lblRate, t);
    renderLabel(m_lblTimeOutPeriod, m_form.lblTimeOutPeriod, t);
    renderLabel(m_LblTimeOut, m_form.LblTimeOut, t);

    m_cmdAboutquit->setText(m_form.cmdAboutquit.caption);
    m_cmdAboutquit->setEnabled(m_form.cmdAboutquit.enabled);
    m_cmdAboutquit->setGeometry(t.toPixels(
        AboutForm::kQuitLeft, AboutForm::kQuitTop, AboutForm::kQuitWidth, AboutForm::kQuitHeight));
}

void AboutDialog::run()
{
    // Activation comes before the first render so the widgets show its result. When activation
    // leaves the form hidden, the dialog is not shown at all.
    m_form.onActivate();
    render();
    m_cmdAboutquit->setFocus();
    if (m_form.visible)
        exec();
}

void AboutDialog::finishIfHidden()
{
    render();
    // Accepts only while the dialog is showing, which ends exec().
    if (!m_form.visible && isVisible())
        accept();
}

void AboutDialog::reject()
{
    // Escape or the close box counts as the button while the form is visible. If the form is still
    // visible afterwards, the dialog stays open.
    if (m_form.visible)
        m_form.onCloseClicked();
    render();
    if (!m_form.visible)
        QDialog::reject();
}
