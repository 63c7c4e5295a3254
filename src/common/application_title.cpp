#include "common/application_title.h"

#include "common/text_choice.h"
#include "common/ui_language.h"

namespace kvt {

namespace {
constexpr const char* kTitleEnglish = "KVT Network Client v8.0.2";
constexpr const char* kTitleSimplified = "Varnok动态加速器 v8.0.2";
} // namespace

QString ApplicationTitle(int language) {
    return TextFor(language, kTitleEnglish, kTitleSimplified);
}

QString ApplicationTitle() {
    return ApplicationTitle(UiLanguage);
}

QString ApplicationTitleSimplified() {
    return QString::fromUtf8(kTitleSimplified);
}

} // namespace kvt
