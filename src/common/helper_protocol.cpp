#include "common/helper_protocol.h"

#include <QStringDecoder>

namespace kvt::helper {

namespace {

enum Tag : char { TagNumber = 0x01, TagBool = 0x02, TagText = 0x03, TagList = 0x04 };

void appendBigEndian(QByteArray& out, quint32 value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Writes each field after its tag; `ok` turns false when a text or list is over the cap.
class Writer {
public:
    QByteArray out;
    bool ok = true;

    void operator()(quint32& value) {
        out.append(TagNumber);
        appendBigEndian(out, value, 4);
    }
    void operator()(bool& value) {
        out.append(TagBool);
        out.append(value ? '\1' : '\0');
    }
    void operator()(QString& text) {
        const QByteArray bytes = text.toUtf8();
        if (bytes.size() > MaxTextBytes) {
            ok = false;
            return;
        }
        out.append(TagText);
        appendBigEndian(out, quint32(bytes.size()), 2);
        out.append(bytes);
    }
    template <class T>
    void operator()(QList<T>& items) {
        if (items.size() > MaxListItems) {
            ok = false;
            return;
        }
        out.append(TagList);
        appendBigEndian(out, quint32(items.size()), 2);
        for (T& item : items)
            element(item);
    }

private:
    void element(quint32& value) { (*this)(value); }
    template <class T>
    void element(T& record) {
        record.fields(*this);
    }
};

// Reads fields in the order a message lists them; the first fault stops it and says why.
class Reader {
public:
    explicit Reader(QByteArrayView in) : in_(in) {}
    QString error;

    bool ok() const { return error.isEmpty(); }
    bool atEnd() const { return pos_ == in_.size(); }

    quint32 number(int bytes) {
        if (!have(bytes))
            return 0;
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(in_[pos_++]);
        return value;
    }

    void operator()(quint32& value) {
        if (tag(TagNumber))
            value = number(4);
    }
    void operator()(bool& value) {
        if (!tag(TagBool) || !have(1))
            return;
        const char byte = in_[pos_++];
        if (byte != 0 && byte != 1)
            fail(QStringLiteral("a yes/no field holds %1").arg(int(quint8(byte))));
        value = byte == 1;
    }
    void operator()(QString& text) {
        if (!tag(TagText))
            return;
        const qsizetype size = number(2);
        if (!ok())
            return;
        if (size > MaxTextBytes) {
            fail(QStringLiteral("a text of %1 bytes is over the cap").arg(size));
            return;
        }
        if (!have(size))
            return;
        // A leading byte-order mark is kept as a character: the text is exactly what was sent.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        text = utf8(in_.sliced(pos_, size));
        pos_ += size;
        if (utf8.hasError())
            fail(QStringLiteral("a text is not valid UTF-8"));
    }
    template <class T>
    void operator()(QList<T>& items) {
        if (!tag(TagList))
            return;
        const qsizetype count = number(2);
        if (ok() && count > MaxListItems)
            fail(QStringLiteral("a list of %1 items is over the cap").arg(count));
        for (qsizetype i = 0; i < count && ok(); ++i) {
            T item{};
            element(item);
            items.append(item);
        }
    }

private:
    void element(quint32& value) { (*this)(value); }
    template <class T>
    void element(T& record) {
        record.fields(*this);
    }
    void fail(const QString& why) {
        if (error.isEmpty())
            error = why;
    }
    bool have(qsizetype bytes) {
        if (!ok())
            return false;
        if (in_.size() - pos_ < bytes) {
            fail(QStringLiteral("the message ends inside a field"));
            return false;
        }
        return true;
    }
    bool tag(char expected) {
        if (!have(1))
            return false;
        const char found = in_[pos_++];
        if (found != expected)
            fail(QStringLiteral("a field of kind %1 where kind %2 belongs")
                     .arg(int(quint8(found)))
                     .arg(int(expected)));
        return ok();
    }

    QByteArrayView in_;
    qsizetype pos_ = 0;
};

// Finds the alternative of Message whose Type is `type` and reads its fields.
template <std::size_t I = 0>
std::optional<Message> decodeAs(quint16 type, Reader& reader) {
    if constexpr (I < std::variant_size_v<Message>) {
        using T = std::variant_alternative_t<I, Message>;
        if (T::Type != type)
            return decodeAs<I + 1>(type, reader);
        T message;
        message.fields(reader);
        if (reader.ok() && !reader.atEnd())
            reader.error = QStringLiteral("bytes left after the last field");
        if (!reader.ok())
            return std::nullopt;
        return Message(std::move(message));
    } else {
        reader.error = QStringLiteral("unknown message type %1").arg(type);
        return std::nullopt;
    }
}

} // namespace

QString SocketPath() {
    const QString set = qEnvironmentVariable("KVT_HELPER_SOCKET");
    return set.isEmpty() ? QStringLiteral("/run/kvt/helper.sock") : set;
}

std::optional<QByteArray> EncodeFrame(const Message& message) {
    Writer writer;
    Message copy = message; // fields() visits mutable members
    std::visit(
        [&writer](auto& m) {
            appendBigEndian(writer.out, m.Type, 2);
            m.fields(writer);
        },
        copy);
    if (!writer.ok || writer.out.size() > MaxPayloadBytes)
        return std::nullopt;
    QByteArray frame;
    frame.reserve(4 + writer.out.size());
    appendBigEndian(frame, quint32(writer.out.size()), 4);
    frame.append(writer.out);
    return frame;
}

std::optional<Message> DecodePayload(QByteArrayView payload, QString* error) {
    Reader reader(payload);
    const quint16 type = quint16(reader.number(2));
    std::optional<Message> message;
    if (reader.ok())
        message = decodeAs(type, reader);
    if (error)
        *error = reader.error;
    return message;
}

FrameReader::Status FrameReader::next(QByteArray& payload) {
    if (buffer_.size() < 4)
        return Status::NeedMore;
    quint32 size = 0;
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | quint8(buffer_[i]);
    if (size > quint32(MaxPayloadBytes))
        return Status::TooLarge;
    if (buffer_.size() < 4 + qsizetype(size))
        return Status::NeedMore;
    payload = buffer_.mid(4, size);
    buffer_.remove(0, 4 + size);
    return Status::Ready;
}

} // namespace kvt::helper
