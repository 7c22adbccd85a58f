#pragma once
// The windows of the desktop interface behind the delegate's factory.

#include <memory>

namespace Corvelane::Ui {

class MainWindow;
class MainWindowHost;
class UiFactory;

// `host` outlives the factory.
std::unique_ptr<UiFactory> makeDesktopUiFactory(MainWindowHost& host);
// The main window the factory made; null before makeMainWindow().
MainWindow* mainWindowOf(UiFactory& factory);

}  // namespace Corvelane::Ui
