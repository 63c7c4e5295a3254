#pragma once

#include <QString>

namespace kvt {

// The application title in a language: "KVT Network Client v8.0.2" / "Varnok动态加速器 v8.0.2".
// It is the caption of the login window, of the main window and of every message box, and the
// tray icon's hint.
QString ApplicationTitle(int language);
QString ApplicationTitle(); // in UiLanguage

// The simplified-Chinese title as written, whatever the language.
QString ApplicationTitleSimplified();

} // namespace kvt
