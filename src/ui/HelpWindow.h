#pragma once

#include <QWidget>

class QTextBrowser;

// The program's help: an HTML file shown in a window of its own beside the panel.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    void showFile(const QString &path);

private:
    QTextBrowser *m_browser;
    bool m_placed = false;
};
