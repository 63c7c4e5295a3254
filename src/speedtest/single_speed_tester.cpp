#include "speedtest/single_speed_tester.h"

#include "common/control_states.h"
#include "common/split.h"
#include "common/text_decoding.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"
#include "lines/line_chooser.h"
#include "speedtest/speed_test_rules.h"
#include "speedtest/speed_test_texts.h"

namespace kvt {

SingleSpeedTester::SingleSpeedTester(LineChooser& lines, ControlStates& controls,
                                     std::shared_ptr<IcmpEcho> echo, QObject* parent)
    : QObject(parent), lines_(lines), controls_(controls), echo_(std::move(echo)),
      echoTimeoutMs_(SingleTimeoutMs) {}

SingleSpeedTester::~SingleSpeedTester() = default;

QString SingleSpeedTester::caption() {
    return TestSpeedCaption();
}

QString SingleSpeedTester::button1Caption() {
    return RetryTestCaption();
}

void SingleSpeedTester::Button1Click() {
    ListBox1_.clear();
    Q_EMIT listChanged();
    cesuClick();
}

void SingleSpeedTester::cesuClick() {
    const QString line = lines_.IPAddrTxtText();
    if (line.contains(QStringLiteral("选择服务器"), Qt::CaseInsensitive) ||
        line.trimmed().isEmpty()) {
        Prompts().focus(QStringLiteral("IPAddrTxt"));
        return;
    }
    const QString value = CurrentLineCatalogue().value(lines_.AreaTxt2Text(), line);
    if (value.isEmpty())
        Prompts().message(LineValueMissingText(), UserPrompts::Icon::None);
    target_ = UnscrambleShort(SplitPiece(Split(value, QStringLiteral(",")), 0));
    // The replies are labelled with the line this series measures, even if the user picks
    // another line before the series ends.
    lineText_ = line;

    pending_.reset();
    ListBox1_.clear();
    Q_EMIT listChanged();
    Q_EMIT showRequested();
    controls_.setEnabled(QStringLiteral("cesu"), false);
    sent_ = 0;
    sendNext();
}

void SingleSpeedTester::sendNext() {
    if (sent_ >= SingleEchoCount) {
        finishSeries();
        return;
    }
    ++sent_;
    EchoRequest request;
    request.address = target_;
    request.payloadSize = SinglePayloadSize;
    request.timeoutMs = echoTimeoutMs_;
    // Replacing the pending echo from inside its own completion is safe: it touches nothing
    // after calling us.
    pending_ = echo_->startEcho(request, [this](const EchoResult& result) { onEcho(result); });
}

void SingleSpeedTester::onEcho(const EchoResult& result) {
    switch (result.outcome) {
    case EchoResult::Outcome::BadAddress:
    case EchoResult::Outcome::SocketError:
    case EchoResult::Outcome::Cancelled:
        // The echo could not be made: the series ends here, silently.
        finishSeries();
        return;
    default:
        ICMPReply(result);
        sendNext();
    }
}

void SingleSpeedTester::ICMPReply(const EchoResult& result) {
    const QString name = SplitPiece(Split(lineText_, QStringLiteral(",")), 0);
    ListBox1_.append(SingleReplyLine(name, ReportedTimeMs(result)));
    Q_EMIT listChanged();
}

void SingleSpeedTester::finishSeries() {
    pending_.reset();
    controls_.setEnabled(QStringLiteral("cesu"), true);
    Q_EMIT seriesFinished();
}

} // namespace kvt
