#include "backend/account_checks.h"

#include "backend/failover.h"
#include "backend/http_exchange.h"
#include "backend/session_keys.h"
#include "backend/session_state.h"
#include "common/deployment.h"
#include "common/split.h"
#include "common/test_intervals.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"

namespace kvt {

namespace {

// Days left at which the expiry check reminds the user.
constexpr int ReminderDays = 3;
// Reminders per connection, and update balloons after a login.
constexpr int ReminderLimit = 2;
constexpr int UpdateBalloonLimit = 2;

} // namespace

AccountChecks::AccountChecks(QObject* parent) : QObject(parent) {
    datecheck.setObjectName(QStringLiteral("datecheck"));
    datecheck.setInterval(CheckIntervalMs("datecheck", 900000));
    vercheck.setObjectName(QStringLiteral("vercheck"));
    vercheck.setInterval(CheckIntervalMs("vercheck", 15000));
    connect(&datecheck, &QTimer::timeout, this, &AccountChecks::datecheckTimer);
    connect(&vercheck, &QTimer::timeout, this, &AccountChecks::vercheckTimer);
}

void AccountChecks::connectionUp(int ownAccountDial) {
    // Both the 14-second check and the next monitor tick announce the same connection: the
    // period runs from the first.
    if (ownAccountDial != 1 && !datecheck.isActive())
        datecheck.start();
}

void AccountChecks::connectionDown() {
    datecheck.stop();
}

void AccountChecks::dialDecided() {
    ExpiryNoticeCount = 0;
}

void AccountChecks::newerVersionFound() {
    vercheck.start();
}

void AccountChecks::endConnection(const QString& message) {
    Q_EMIT connectionEndRequested();
    Q_EMIT statusTextRequested(Tr("Disconnected", "已经断开"));
    Prompts().message(message, UserPrompts::Icon::None);
}

void AccountChecks::datecheckTimer() {
    const SessionState& session = Session();
    const QString answer = PostWithFailover(QStringLiteral("datecheckkvt802"),
                                            {QStringLiteral("UserID=") + session.LoginUser,
                                             QStringLiteral("Upassword=") + session.LoginPassword},
                                            DefaultReadTimeoutMs);
    // Neither host answered: the next tick asks again.
    if (answer.isEmpty())
        return;

    if (answer == u"expire") {
        endConnection(Tr("This account has expired, please recharge in time to use",
                         "此帐户已过期，请及时充值后才能使用此功能"));
        return;
    }
    if (answer == u"useup") {
        endConnection(Tr("This account free test time has run out, please register normal account",
                         "此帐户免费测试时间已经用完，请注册正式帐户"));
        return;
    }
    if (answer == u"error") {
        endConnection(Tr("This account  exist error, please contact customer service",
                         "此帐户存在错误，请联系客服人员"));
        return;
    }

    // The reminder: "<label>:<days>", the label in the interface language.
    if (ExpiryNoticeCount >= ReminderLimit)
        return;
    const QStringList pieces = Split(answer, QStringLiteral(":"));
    const QString label = SplitPiece(pieces, 0);
    if (!label.contains(Tr("remaind day", "剩余天数"), Qt::CaseInsensitive))
        return;
    const QString days = SplitPiece(pieces, 1);
    bool isNumber = false;
    const int left = days.toInt(&isNumber);
    if (!isNumber) {
        // Not the answer of a backend that works: tell the user, count nothing, ask again at
        // the next tick.
        Prompts().message(Tr("The number of days left sent by the server is not a number: ",
                             "服务器发来的剩余天数不是数字：") +
                              days,
                          UserPrompts::Icon::Warning);
        return;
    }
    if (left > ReminderDays)
        return;
    Prompts().balloon(Tr("Expired prompt", "过期提醒"),
                      Tr("Your Account remaind day:", "您的帐户剩余天数为") + days +
                          Tr("day,please top up in time", "天，请及时充值"));
    ++ExpiryNoticeCount;
}

void AccountChecks::vercheckTimer() {
    SessionState& session = Session();
    if (session.UpdateNoticeCount >= UpdateBalloonLimit) {
        vercheck.stop();
        return;
    }
    if (session.LatestVersion == DeploymentText(deployment::ClientVersion))
        Prompts().balloon(Tr("Update Info", "更新提示"),
                          Tr("There have been updated version, the old version may not be "
                             "available, we strongly recommend that you download the latest "
                             "version",
                             "已经有更新版本，强烈建议您下载最新版本"));
    ++session.UpdateNoticeCount;
}

} // namespace kvt
