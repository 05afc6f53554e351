/*
 * The Qt face of SetupForm. The constructor builds widgets named after the form's fields, and
 * sends each widget signal through act. act calls the form's handler, redraws everything from the
 * form with render, and accepts the dialog once the form reports itself no longer visible. render
 * copies the form's state into the widgets with their signals blocked and m_rendering set, so
 * these writes never call back into the form. Hover help works through an event filter: entering a
 * watched widget tells the form which control is under the mouse, and render then shows its help
 * text. run opens the form, renders it, and runs the dialog modally only when the form wants to be
 * seen.
 */
#include "SetupDialog.h"

#include "Placement.h"
#include "Platform.h"
#include "setup/SetupForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString plain(QString text)
{
    // QLabel breaks lines at '\n', and the form's help text uses '\r'.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

SetupDialog::SetupDialog(SetupForm &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(u"SetupForm"_s);
    setModal(true);
    // Stay-on-top is offered on every platform except those whose name starts with "wayland".
    m_form.stayOnTopAvailable = !Platform::isWayland(QGuiApplication::platformName());

    // Link mode.
    auto *modeBox = new QGroupBox(this);
    m_tcp = new QRadioButton(modeBox);
    m_tcp->setObjectName(u"optTCPIP"_s);
    m_file = new QRadioButton(modeBox);
    m_file->setObjectName(u"optFile"_s);
    // The group is exclusive, so exactly one link mode can be chosen at a time.
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_tcp);
    modes->addButton(m_file);
    m_changeOptions = button(u"cmdChangeOptions"_s, modeBox);
    m_changePassword = button(u"cmdChangePassword"_s, modeBox);
    auto *modeLayout = new QGridLayout(modeBox);
    modeLayout->addWidget(m_file, 0, 0);
    modeLayout->addWidget(m_tcp, 1, 0);
    modeLayout->addWidget(m_changeOptions, 0, 1);
    modeLayout->addWidget(m_changePassword, 1, 1);

    // Server location: one directory chooser.
    m_dirFrame = new QGroupBox(u"Server Directory"_s, this);
    m_dirFrame->setObjectName(u"frDir"_s);
    m_dirs = new QFileSystemModel(this);
    // Lists only directories and drives, without "." and "..", starting from the file system root.
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirs->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(m_dirFrame);
    m_tree->setObjectName(u"dirDirectory"_s);
    m_tree->setModel(m_dirs);
    // Every column except the name in column 0 is hidden, so the tree shows only directory names.
    for (int c = 1; c < m_dirs->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_path = new QLineEdit(m_dirFrame);
    m_path->setObjectName(u"txtDirectory"_s);
    m_path->setAccessibleName(u"Server Directory"_s);
    m_verify = button(u"cmdVerifyServer"_s, m_dirFrame);
    auto *dirLayout = new QVBoxLayout(m_dirFrame);
    dirLayout->addWidget(m_tree, 1);
    dirLayout->addWidget(m_path);
    dirLayout->addWidget(m_verify);

    // The display panel list editor.
    m_editor = new QGroupBox(this);
    m_editor->setObjectName(u"FrOutputSelect"_s);
    m_destination = new QLabel(m_editor);
    m_destination->setObjectName(u"lblDestinationSelect"_s);
    m_outputs = new QComboBox(m_editor);
    m_outputs->setObjectName(u"cmboOutputSelect"_s);
    // The width comes from a minimum of 20 characters, not the longest item, so long panel names
    // do not widen the dialog.
    m_outputs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_outputs->setMinimumContentsLength(20);
    // As its buddy, the combo takes the focus when the label's mnemonic is pressed.
    m_destination->setBuddy(m_outputs);
    m_control = new QRadioButton(m_editor);
    m_control->setObjectName(u"OptControl"_s);
    m_monitor = new QRadioButton(m_editor);
    m_monitor->setObjectName(u"OptMonitor"_s);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_control);
    kinds->addButton(m_monitor);
    m_hideInhibits = new QCheckBox(m_editor);
    m_hideInhibits->setObjectName(u"chkHideInhibits"_s);
    m_presetExchange = new QCheckBox(m_editor);
    m_presetExchange->setObjectName(u"chkPresetExchange"_s);
    m_start = button(u"CmdStart"_s, m_editor);
    m_back = button(u"cmdBack"_s, m_editor);
    m_forward = button(u"cmdForward"_s, m_editor);
    m_end = button(u"cmdEnd"_s, m_editor);
    m_start->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    m_back->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    m_forward->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    m_end->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    m_start->setAccessibleName(u"First display panel"_s);
    m_back->setAccessibleName(u"Previous display panel"_s);
    m_forward->setAccessibleName(u"Next display panel"_s);
    m_end->setAccessibleName(u"Last display panel"_s);
    m_edit = button(u"cmdEdit"_s, m_editor);
    m_remove = button(u"CmdRemove"_s, m_editor);
    m_add = button(u"CmdAdd"_s, m_editor);
    auto *editorLayout = new QGridLayout(m_editor);
    editorLayout->addWidget(m_destination, 0, 0, 1, 4);
    editorLayout->addWidget(m_outputs, 1, 0, 1, 4);
    editorLayout->addWidget(m_control, 2, 0, 1, 2);
    editorLayout->addWidget(m_monitor, 2, 2, 1, 2);
    editorLayout->addWidget(m_hideInhibits, 3, 0, 1, 2);
    editorLayout->addWidget(m_presetExchange, 3, 2, 1, 2);
    editorLayout->addWidget(m_start, 4, 0);
    editorLayout->addWidget(m_back, 4, 1);
    editorLayout->addWidget(m_forward, 4, 2);
    editorLayout->addWidget(m_end, 4, 3);
    editorLayout->addWidget(m_edit, 5, 0, 1, 2);
    editorLayout->addWidget(m_add, 5, 2);
    editorLayout->addWidget(m_remove, 5, 3);
    // The stretching empty row takes any spare height, so rows 0 to 5 stay packed at the top.
    editorLayout->setRowStretch(6, 1);

    m_stayOnTop = new QCheckBox(this);
    m_stayOnTop->setObjectName(u"chkStayOnTop"_s);
    auto *helpFrame = new QGroupBox(u"Setup Help"_s, this);
    helpFrame->setObjectName(u"frmSetupHelp"_s);
    m_help = new QLabel(helpFrame);
    m_help->setObjectName(u"lblHelp"_s);
    m_help->setWordWrap(true);
    m_help->setMinimumHeight(80);
    m_help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *helpLayout = new QVBoxLayout(helpFrame);
    helpLayout->addWidget(m_help);
    m_ok = button(u"cmdOk"_s, this);
    m_cancel = button(u"cmdCancel"_s, this);

    // The mode box sits top left with the directory frame below it over rows 1 and 2. The editor
    // is on the right over rows 0 and 1, with stay-on-top under it in row 2. Help fills row 3
    // across both columns, and OK and Cancel sit in row 4.
    auto *grid = new QGridLayout(this);
    grid->addWidget(modeBox, 0, 0);
    grid->addWidget(m_dirFrame, 1, 0, 2, 1);
    grid->addWidget(m_editor, 0, 1, 2, 1);
    grid->addWidget(m_stayOnTop, 2, 1);
    grid->addWidget(helpFrame, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // A starting size only; the layout's minimum size can still make the dialog larger.
    resize(760, 620);

    // Option buttons and check boxes act on their change of state, not on a click: assistive
    // technology checks them without clicking, and the keyboard and the mouse change the state
    // too, once. An option button acts when it becomes the chosen one.
    const auto whenChosen = [this](QRadioButton *option, std::function<void()> handler) {
        // toggled fires for the button being cleared and for the one being chosen. Acting only on
        // the chosen one means a change of mode calls exactly one handler.
        connect(option, &QRadioButton::toggled, this, [this, handler](bool chosen) {
            if (chosen)
                act(handler);
        });
    };
    whenChosen(m_file, [this] { m_form.onFileModeClicked(); });
    whenChosen(m_tcp, [this] { m_form.onTcpModeClicked(); });
    connect(m_changeOptions, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onChangeOptionsClicked(); }); });
    connect(m_changePassword, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onChangePasswordClicked(); }); });
    // A click in the tree and a finished edit of the path both reach the same form handler.
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        const QString path = m_dirs->filePath(index);
        act([this, path] { m_form.onDirectoryChanged(path); });
    });
    connect(m_path, &QLineEdit::editingFinished, this, [this] {
        // The flag is cleared before acting, so the render that follows writes the form's
        // directory back into the box.
        m_path->setModified(false);
        const QString path = m_path->text();
        act([this, path] { m_form.onDirectoryChanged(path); });
    });
    connect(m_verify, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onVerifyServerClicked(); }); });
    connect(m_stayOnTop, &QCheckBox::toggled, this,
        [this](bool on) { act([this, on] { m_form.onStayOnTopClicked(on); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { act([this] { m_form.onOkClicked(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onCancelClicked(); }); });
    // activated fires only on the operator's choice, never on the index set by render.
    connect(m_outputs, &QComboBox::activated, this,
        [this](int i) { act([this, i] { m_form.onOutputChosen(i); }); });
    whenChosen(m_control, [this] { m_form.onControlOptionClicked(true); });
    whenChosen(m_monitor, [this] { m_form.onControlOptionClicked(false); });
    connect(m_hideInhibits, &QCheckBox::toggled, this,
        [this](bool on) { act([this, on] { m_form.onHideInhibitsClicked(on); }); });
    connect(m_presetExchange, &QCheckBox::toggled, this,
        [this](bool on) { act([this, on] { m_form.onPresetExchangeClicked(on); }); });
    connect(
        m_start, &QPushButton::clicked, this, [this] { act([this] { m_form.onStartClicked(); }); });
    connect(
        m_back, &QPushButton::clicked, this, [this] { act([this] { m_form.onBackClicked(); }); });
    connect(m_forward, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onForwardClicked(); }); });
    connect(m_end, &QPushButton::clicked, this, [this] { act([this] { m_form.onEndClicked(); }); });
    connect(
        m_edit, &QPushButton::clicked, this, [this] { act([this] { m_form.onEditClicked(); }); });
    connect(m_add, &QPushButton::clicked, this, [this] { act([this] { m_form.onAddClicked(); }); });
    connect(m_remove, &QPushButton::clicked, this,
        [this] { act([this] { m_form.onRemoveClicked(); }); });

    // The frame and its tree both report as "frDir", so the directory help shows over the whole
    // frame. Every other watched widget reports its own object name.
    hover(m_dirFrame, u"frDir"_s);
    hover(m_tree, u"frDir"_s);
    for (QWidget *w :
        std::initializer_list<QWidget *> {m_ok, m_cancel, m_hideInhibits, m_stayOnTop, m_file,
            m_tcp, m_start, m_back, m_forward, m_end, m_edit, m_remove, m_add, m_presetExchange,
            m_monitor, m_control, m_destination, m_verify, m_changePassword, m_changeOptions})
        hover(w, w->objectName());
}

QPushButton *SetupDialog::button(const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise; turning that off keeps
    // Enter from pressing whichever button has the focus.
    b->setAutoDefault(false);
    return b;
}

void SetupDialog::hover(QWidget *widget, const QString &control)
{
    // The filter is installed on the dialog; only widgets in the map take part in hover help.
    m_hover[widget] = control;
    widget->installEventFilter(this);
}

bool SetupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only Enter is handled; leaving a widget changes nothing, so the help of the last widget
    // entered stays.
    if (event->type() == QEvent::Enter) {
        const auto it = m_hover.find(watched);
        if (it != m_hover.end()) {
            m_form.mouseOver(it->second);
            render();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SetupDialog::act(const std::function<void()> &handler)
{
    // Ignores signals raised while render writes to the widgets, so a redraw never calls a
    // handler.
    if (m_rendering)
        return;
    handler();
    render();
    // The form hides itself to finish, for example after OK, and the dialog then closes through
    // accept.
    if (!m_form.visible)
        accept();
}

void SetupDialog::renderItem(QAbstractButton *w, const SetupItem &item)
{
    // An empty caption leaves the widget's text as it already is.
    if (!item.caption.isEmpty())
        w->setText(item.caption);
    w->setEnabled(item.enabled);
    w->setToolTip(item.toolTip);
    w->setAccessibleDescription(item.toolTip);
    if (w->isCheckable()) {
        // Blocked so that setChecked does not emit toggled and act on a state that came from the
        // form itself.
        const QSignalBlocker block(w);
        w->setChecked(item.checked);
    }
}

void SetupDialog::render()
{
    m_rendering = true;
    const QSignalBlocker block(this);
    setWindowTitle(m_form.caption);
    // Switched in place where a native window exists, so the dialog does not flicker or get
    // rebuilt.
    keepAbove(this, m_form.stayOnTop);
    renderItem(m_tcp, m_form.optTCPIP);
    renderItem(m_file, m_form.optFile);
    renderItem(m_changeOptions, m_form.cmdChangeOptions);
    renderItem(m_changePassword, m_form.cmdChangePassword);
    renderItem(m_verify, m_form.cmdVerifyServer);
    renderItem(m_stayOnTop, m_form.chkStayOnTop);
    renderItem(m_ok, m_form.cmdOk);
    renderItem(m_cancel, m_form.cmdCancel);
    renderItem(m_control, m_form.OptControl);
    renderItem(m_monitor, m_form.OptMonitor);
    renderItem(m_hideInhibits, m_form.chkHideInhibits);
    renderItem(m_presetExchange, m_form.chkPresetExchange);
    renderItem(m_start, m_form.CmdStart);
    renderItem(m_back, m_form.cmdBack);
    renderItem(m_forward, m_form.cmdForward);
    renderItem(m_end, m_form.cmdEnd);
    renderItem(m_edit, m_form.cmdEdit);
    renderItem(m_remove, m_form.CmdRemove);
    renderItem(m_add, m_form.CmdAdd);

    // The directory item's enabled state covers the whole frame: the tree, the path and Verify.
    m_dirFrame->setEnabled(m_form.dirDirectory.enabled);
    m_tree->setToolTip(m_form.dirDirectory.toolTip);
    // A directory being typed stays until it is finished: the hover help renders too, and
    // would put the old directory back under the operator's hands.
    if (!m_path->isModified()) {
        const QSignalBlocker b(m_path);
        m_path->setText(QDir::toNativeSeparators(m_form.directory));
    }
    // Moves and scrolls only when the form's directory has a valid index that is not already
    // current, so a redraw does not fight the operator's scrolling.
    const QModelIndex current = m_dirs->index(m_form.directory);
    if (current.isValid() && m_tree->currentIndex() != current) {
        m_tree->setCurrentIndex(current);
        m_tree->scrollTo(current);
    }

    m_editor->setTitle(m_form.FrOutputSelect);
    m_destination->setText(m_form.lblDestinationSelect.caption);
    m_destination->setEnabled(m_form.lblDestinationSelect.enabled);
    {
        const QSignalBlocker b(m_outputs);
        QStringList shown;
        for (int i = 0; i < m_outputs->count(); ++i)
            shown << m_outputs->itemText(i);
        // The items are rebuilt only when the form's list differs from what is shown, so an
        // unchanged list keeps its current item.
        if (shown != m_form.outputList) {
            m_outputs->clear();
            m_outputs->addItems(m_form.outputList);
        }
        // An index of -1 leaves the combo with no current item.
        m_outputs->setCurrentIndex(m_form.outputListIndex);
        m_outputs->setEnabled(m_form.cmboOutputSelect.enabled);
        m_outputs->setToolTip(m_form.cmboOutputSelect.toolTip);
    }
    m_help->setText(plain(m_form.lblHelp));
    m_rendering = false;
}

void SetupDialog::run()
{
    // Any edit left over from the last time is dropped, so the first render shows the form's
    // directory.
    m_path->setModified(false);
    m_form.open();
    render();
    // open may leave the form hidden, and then no dialog is shown.
    if (m_form.visible)
        exec();
}

// QDialog::reject is never called here; the window closes only when the form hides itself, through
// act and accept.
void SetupDialog::reject()
{
    // Escape and the window's close button are the Cancel button, and nothing while it is off.
    act([this] { m_form.onQueryClose(); });
}
