#include "netcfg/linux/nftables_blocker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <memory>

#include <nftables/libnftables.h>

namespace kvt {

namespace {

struct ContextFree {
    void operator()(nft_ctx* context) const { nft_ctx_free(context); }
};

struct Outcome {
    NetworkChange change;
    QByteArray output;
};

// Runs one nftables script (one transaction) and keeps what it printed.
Outcome run(const QByteArray& script, bool json) {
    Outcome outcome;
    const std::unique_ptr<nft_ctx, ContextFree> context(nft_ctx_new(NFT_CTX_DEFAULT));
    if (!context) {
        outcome.change = {ENOMEM, QStringLiteral("libnftables could not make a context")};
        return outcome;
    }
    nft_ctx_buffer_output(context.get());
    nft_ctx_buffer_error(context.get());
    if (json)
        nft_ctx_output_set_flags(context.get(), NFT_CTX_OUTPUT_JSON);
    const int result = nft_run_cmd_from_buffer(context.get(), script.constData());
    outcome.output = QByteArray(nft_ctx_get_output_buffer(context.get()));
    if (result != 0) {
        const QString text = QString::fromUtf8(nft_ctx_get_error_buffer(context.get())).trimmed();
        const int error = text.contains(QLatin1String("Operation not permitted")) ? EPERM : EIO;
        outcome.change = {error, QStringLiteral("nftables: ") +
                                     (text.isEmpty() ? QStringLiteral("the change failed")
                                                     : text.section(QLatin1Char('\n'), 0, 0))};
    }
    return outcome;
}

// The objects of a JSON listing ("table", "chain", ...), each with its kind.
QList<QPair<QString, QJsonObject>> listed(const QByteArray& json) {
    QList<QPair<QString, QJsonObject>> objects;
    const QJsonArray items = QJsonDocument::fromJson(json).object().value(u"nftables").toArray();
    for (const QJsonValue& item : items) {
        const QJsonObject object = item.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            objects.append({it.key(), it.value().toObject()});
    }
    return objects;
}

} // namespace

NetworkChange NftablesTrafficBlocker::apply(const TrafficBlock& block) {
    QString error;
    const std::optional<QByteArray> script = TrafficBlockScript(block, &error);
    if (!script)
        return {EINVAL, error};
    return run(*script, false).change;
}

NetworkChange NftablesTrafficBlocker::lift() {
    return run(LiftTrafficBlockScript(), false).change;
}

TrafficBlockFound NftablesTrafficBlocker::inPlace() {
    TrafficBlockFound found;
    const QString family = QLatin1String(TrafficBlockFamily);
    const QString table = QLatin1String(TrafficBlockTable);
    // The tables first: listing a table that is not there is an error like any other.
    const Outcome tables = run(QStringLiteral("list tables %1").arg(family).toUtf8(), true);
    if (!tables.change.ok()) {
        found.error = tables.change.text;
        return found;
    }
    for (const auto& [kind, object] : listed(tables.output))
        if (kind == u"table" && object.value(u"name").toString() == table)
            found.present = true;
    if (!found.present)
        return found;
    const Outcome contents =
        run(QStringLiteral("list table %1 %2").arg(family, table).toUtf8(), true);
    if (!contents.change.ok()) {
        found.error = contents.change.text;
        return found;
    }
    for (const auto& [kind, object] : listed(contents.output))
        if (kind == u"chain" && object.value(u"name").toString() == QLatin1String(KillSwitchChain))
            found.killSwitch = true;
    return found;
}

} // namespace kvt
