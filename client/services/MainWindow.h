#pragma once
// The application's main window (the main dialog): the one window that
// UM_RESTART goes to. Set by the main dialog for its life; tests put a
// probe there. Null when there is none. GUI thread only.
class QWidget;

QWidget* GetAppMainWindow();
void SetAppMainWindow(QWidget* pWnd);
