#pragma once

#include "panel/Controls.h"

#include <QGroupBox>
#include <QIcon>

#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class SourceListBox;
class SourceListModel;
class SourceListView;

// One display panel: a group box whose title is the panel's caption, its five labels, the
// source list and the TAKE button. It renders the panel's state and nothing else.
class PanelWidget : public QGroupBox
{
    Q_OBJECT
public:
    PanelWidget(int index, QWidget *parent);

    // dpi: the logical resolution the window is shown at (asked once for all its panels).
    void render(const DisplayPanel &panel, int dpi);
    // The operator worked a widget: render it in full next time, whatever the form says.
    void forgetRendered() { m_rendered.reset(); }
    // The source list is dropped down.
    bool popupShown() const;

    QLabel *inUseLabel = nullptr;
    QLabel *standByLabel = nullptr;
    QToolButton *takeButton = nullptr;
    QLabel *takeCaption = nullptr;
    QLabel *inUseHeading = nullptr;
    QLabel *standByHeading = nullptr;
    QComboBox *sourceList = nullptr;
    // Above the dropped-down entries: what the operator typed to find one.
    QLineEdit *txtFilter = nullptr;

signals:
    void frameClicked();
    void currentInputClicked();
    void headingClicked();
    void presetHeadingClicked();
    // The stand-by label clicked, or Space or Enter on it; byKey tells which.
    void presetClicked(bool byKey);
    // An entry chosen: its place among the entries in sight.
    void sourceChosen(int shown);
    void listLostFocus();
    // Typing into the list, dropped down or not.
    void filterTyped(const QString &text);
    void filterBackspace();
    void filterEscape();
    // The list dropped down, or went up again.
    void listDropped();
    void listClosedUp();
    void takePressed();
    void takeClicked();
    // The panel's context menu asked for, at `where` on the screen; byKey: by the keyboard.
    void menuWanted(const QPoint &where, bool byKey);
    // The panel's keys: lock or unlock it, take back its last take.
    void lockKey();
    void takeBackKey();
    // An arrow key: to the panel dx along the row, or dy rows down (up when negative).
    void moveWanted(int dx, int dy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A key pressed in the list or its drop-down that belongs to the filter; `shortcut` when it
    // comes as the shortcut check ahead of the press itself.
    bool filterKey(QKeyEvent *key, bool shortcut);
    bool filtering() const;
    // The panel's own keys, pressed on any of its controls; true when it was one.
    bool panelKey(QObject *watched, QKeyEvent *key);
    QWidget *m_focusFrame = nullptr;

    SourceListBox *m_list = nullptr;
    SourceListView *m_view = nullptr;
    SourceListModel *m_sources = nullptr;
    quint64 m_listRevision = ~quint64(0);
    quint64 m_filterRevision = ~quint64(0);
    // What the widgets show now, so that an unchanged panel costs one comparison.
    std::optional<DisplayPanel> m_rendered;
    int m_renderedDpi = 0;
};

// The face of the TAKE button, 25 x 24 pixels at 96 dpi, drawn `scale` times as large.
QPixmap takeButtonFace(int scale = 1);
// Its face while the panel is locked: a padlock.
QPixmap lockedButtonFace(int scale = 1);
// The TAKE face of every panel, drawn for every screen scale, or its padlock.
const QIcon &takeButtonIcon(bool locked);
