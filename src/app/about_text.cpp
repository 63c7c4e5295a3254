#include "app/about_text.h"

#include "backend/endpoints.h"
#include "common/application_title.h"
#include "common/text_choice.h"

#include <QtGlobal>

namespace kvt {

QList<ShippedLibrary> ShippedLibraries() {
    return {
        {QStringLiteral("Qt %1").arg(QLatin1String(qVersion())), QStringLiteral("LGPL-3.0"),
         QStringLiteral("libQt6")},
        {QStringLiteral("OpenCC"), QStringLiteral("Apache-2.0"), QStringLiteral("libopencc")},
        {QStringLiteral("marisa-trie (OpenCC)"), QStringLiteral("BSD-2-Clause OR LGPL-2.1"),
         QStringLiteral("libmarisa")},
        {QStringLiteral("libxcb"), QStringLiteral("MIT"), QStringLiteral("libxcb.so")},
        {QStringLiteral("xcb-util-keysyms"), QStringLiteral("MIT"),
         QStringLiteral("libxcb-keysyms")},
        {QStringLiteral("libnl"), QStringLiteral("LGPL-2.1"), QStringLiteral("libnl-")},
    };
}

QString AboutCaption() {
    return Tr("About", "关于");
}

QString AboutText() {
    const Endpoints& e = endpoints();
    QString text = ApplicationTitle() + QStringLiteral("\n\n");
    text += Tr("Backend:", "服务后台：") + QLatin1Char('\n');
    const QPair<QString, QString> hosts[] = {
        {Tr("main node", "主节点"), e.mainNode},
        {Tr("fallback node", "备用节点"), e.fallbackNode},
        {Tr("account host", "帐户服务器"), e.accountHost},
        {Tr("banner host", "横幅服务器"), e.bannerHost},
        {Tr("notice host", "公告服务器"), e.noticeHost},
    };
    for (const auto& [label, host] : hosts)
        text += QStringLiteral("  %1: %2\n").arg(label, host);
    text += QLatin1Char('\n') + Tr("Libraries and their licences:", "所用程序库及其许可证：") +
            QLatin1Char('\n');
    for (const ShippedLibrary& library : ShippedLibraries())
        text += QStringLiteral("  %1: %2\n").arg(library.name, library.licence);
    text += Tr("  and the system libraries these use, under their own licences",
               "  以及它们所用的系统库（各依其许可证）");
    return text;
}

} // namespace kvt
