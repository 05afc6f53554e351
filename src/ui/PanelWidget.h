#pragma once

#include "panel/Controls.h"

#include <QGroupBox>

#include <optional>

class QComboBox;
class QLabel;
class QStringListModel;
class QToolButton;

// One display panel: a group box whose title is the panel's caption, its five labels, the
// source list and the TAKE button. It renders the panel's state and nothing else.
class PanelWidget : public QGroupBox
{
    Q_OBJECT
public:
    PanelWidget(int index, QWidget *parent);

    void render(const DisplayPanel &panel);
    // The operator worked a widget: render it in full next time, whatever the form says.
    void forgetRendered() { m_rendered.reset(); }
    // The source list is dropped down.
    bool popupShown() const;

    QLabel *lblCurrentInput = nullptr;
    QLabel *lblPreset = nullptr;
    QToolButton *cmdTake = nullptr;
    QLabel *lblTake = nullptr;
    QLabel *lblHeading = nullptr;
    QLabel *lblPresetHeading = nullptr;
    QComboBox *cmboSourceSelect = nullptr;

signals:
    void frameClicked();
    void currentInputClicked();
    void headingClicked();
    void presetHeadingClicked();
    // The stand-by label clicked, or Space or Enter on it; byKey tells which.
    void presetClicked(bool byKey);
    void sourceChosen(int listIndex);
    void listLostFocus();
    void takePressed();
    void takeClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringListModel *m_sources = nullptr;
    quint64 m_listRevision = ~quint64(0);
    // What the widgets show now, so that an unchanged panel costs one comparison.
    std::optional<DisplayPanel> m_rendered;
    int m_renderedDpi = 0;
};

// The face of the TAKE button, 25 x 24 pixels at 96 dpi, drawn `scale` times as large.
QPixmap takeButtonFace(int scale = 1);
