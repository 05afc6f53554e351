// One keystroke typed into the dropped-down source list of a panel on a 4096 x 4096 switcher
// (4097 entries with OFF), among 60 panels: in the form alone, and through the real main window
// offscreen, from the key event to the list painted again.

#include "BenchSupport.h"
#include "panel/SourceFilter.h"
#include "ui/MainWindow.h"
#include "ui/PanelWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPanels = 60;

// Panel 0 shows every source: its list holds all 4097 entries.
std::unique_ptr<bench::Panel> loadedPanel(benchmark::State &state)
{
    auto panel = std::make_unique<bench::Panel>(bench::switcher(4096, 4096, true), kPanels);
    panel->form->panels[0].hideInhibits = false;
    if (!panel->form->session.fileLink()->readServerFiles()) {
        state.SkipWithError("the switcher's files could not be read");
        return nullptr;
    }
    if (panel->form->panels[0].controls.sourceList.items.size() != 4097) {
        state.SkipWithError("panel 0 does not list 4097 entries");
        return nullptr;
    }
    return panel;
}

// The first letter searches the whole list ("a": CAM, SAT ... a third of it); Escape clears
// it again, which costs next to nothing.
void BM_FilterKeystroke(benchmark::State &state)
{
    auto panel = loadedPanel(state);
    if (!panel)
        return;
    MainWindowForm &form = *panel->form;
    SourceFilter filter(form.board);
    form.board.onStandByClicked(0);
    const ListFilter &typed = form.panels[0].controls.sourceList.filter;
    for (auto _ : state) {
        filter.type(0, u"a"_s);
        benchmark::DoNotOptimize(typed.entries.data());
        filter.escape(0);
    }
    filter.type(0, u"a"_s);
    if (typed.entries.size() < 1000 || typed.entries.size() > 2000)
        state.SkipWithError("the filter did not leave the CAMs and SATs");
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

// Through the window: a key pressed in the dropped-down list goes through the panel's widget to
// the form, the window renders the panel, the list's model is filled with what is in sight,
// the drop-down fitted to it, and the entries painted. The keys take turns: "a" over the whole
// list, then Backspace brings all 4097 back; each iteration is one of them.
void BM_FilterKeystrokeWindow(benchmark::State &state)
{
    auto panel = loadedPanel(state);
    if (!panel)
        return;
    MainWindow window(*panel->form);
    window.refresh();
    window.show();
    for (int turns = 0; window.panelWidgetCount() < kPanels && turns < 1000; ++turns)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    PanelWidget *w = window.panel(0);
    emit w->presetClicked(false);
    w->sourceList->showPopup();
    QAbstractItemView *view = w->sourceList->view();
    if (!view->isVisible()) {
        state.SkipWithError("the list did not drop down");
        return;
    }
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    bool typed = false;
    for (auto _ : state) {
        QCoreApplication::sendEvent(view, typed ? &back : &letter);
        QCoreApplication::sendPostedEvents();
        view->viewport()->repaint();
        typed = !typed;
    }
    if (!typed)
        QCoreApplication::sendEvent(view, &letter);
    const int inSight = view->model()->rowCount();
    if (inSight < 1000 || inSight > 2000 || w->txtFilter->text() != u"a"_s)
        state.SkipWithError("the key did not filter the list");
}
BENCHMARK(BM_FilterKeystrokeWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
