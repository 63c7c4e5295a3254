#include "backend/update_prompt_texts.h"

#include "common/text_table.h"
#include "common/ui_language.h"

namespace kvt {

namespace {

using PromptRow = TextRow<UpdatePromptWindowTexts>;

const PromptRow kPromptRows[] = {
    {&UpdatePromptWindowTexts::caption, "caption", "Update", "软件更新"},
    {&UpdatePromptWindowTexts::sLabel1, "sLabel1",
     "There have been updated version, the old version may not be available, we strongly "
     "recommend that you download the latest version",
     "已经有新版，请立即下载更新，否则可能无法使用"},
    {&UpdatePromptWindowTexts::sButton1, "sButton1", "Download", "立即下载"},
    {&UpdatePromptWindowTexts::sButton2, "sButton2", "Cancel", "下次再说"},
};
static_assert(CoversEveryMember(kPromptRows),
              "every member of UpdatePromptWindowTexts needs a row");

} // namespace

UpdatePromptWindowTexts UpdatePromptTexts(int language) {
    return TextsIn(kPromptRows, language);
}

UpdatePromptWindowTexts UpdatePromptTexts() {
    return UpdatePromptTexts(UiLanguage);
}

QList<NamedText> Entries(const UpdatePromptWindowTexts& texts) {
    return EntriesOf(kPromptRows, texts);
}

} // namespace kvt
