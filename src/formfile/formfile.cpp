#include "formfile/formfile.h"
#include "formfile/words.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <unistd.h>

namespace formfile {

namespace {

// Windows-1252 at 0x80 to 0x9F; the five bytes it leaves undefined stand for
// the control characters of the same number, as Windows reads them.
constexpr std::array<char16_t, 32> Windows1252High
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Windows1252Byte(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (size_t i = 0; i < Windows1252High.size(); ++i) {
        if (Windows1252High[i] == unit)
            return int(0x80 + i);
    }
    return -1;
}

bool IsControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

// One decoder and encoder of a named code page per thread, made when the code
// page is first met: making one costs far more than a caption's conversion.
// Each conversion starts afresh, so no state or error carries from the last.
struct Converters
{
    QByteArray name;
    QStringDecoder decoder;
    QStringEncoder encoder;
};

Converters &ConvertersOf(const Encoding &encoding)
{
    thread_local Converters converters;
    if (converters.name != encoding.name) {
        converters.name = encoding.name;
        converters.decoder
            = QStringDecoder(encoding.name.constData(), QStringConverter::Flag::Stateless);
        converters.encoder
            = QStringEncoder(encoding.name.constData(), QStringConverter::Flag::Stateless);
    }
    converters.decoder.resetState();
    converters.encoder.resetState();
    return converters;
}

// Whether bytes are valid in a named code page. Qt's converters tell an error
// only if made in place, and once told it stays told, so the one that checks is
// made again after each error.
bool ValidIn(const Encoding &encoding, const char *data, qsizetype size)
{
    thread_local QByteArray name;
    thread_local std::optional<QStringDecoder> checker;
    if (!checker || name != encoding.name) {
        name = encoding.name;
        checker.emplace(encoding.name.constData(), QStringConverter::Flag::Stateless);
    }
    // The conversion runs when its result is taken, not before.
    const QString decoded = checker->decode(QByteArrayView(data, size));
    if (!checker->hasError())
        return true;
    checker.reset();
    return false;
}

// Printable ASCII and tabs, which a named code page reads as ASCII (it is only
// taken if it does), so the converter is not needed for them.
bool IsPlainAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if ((c < 0x20 && c != '\t') || c >= 0x7F)
            return false;
    }
    return true;
}

// The text, if the code page holds it: it must come back from its bytes as it
// was, since a converter may put a look-alike or a substitute in its place.
std::optional<QByteArray> NamedBytes(const Encoding &encoding, QStringView text)
{
    Converters &converters = ConvertersOf(encoding);
    QByteArray bytes = converters.encoder.encode(text);
    if (converters.encoder.hasError())
        return std::nullopt;
    const QString back = converters.decoder.decode(bytes);
    if (converters.decoder.hasError() || back != text)
        return std::nullopt;
    return bytes;
}

bool IsIdentStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsIdentChar(unsigned char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A switch rather than a search of the list: the lexer asks it of every symbol.
bool IsSymbolChar(unsigned char c)
{
    switch (c) {
    case '=':
    case ':':
    case '[':
    case ']':
    case '(':
    case ')':
    case ',':
    case '<':
    case '>':
    case '{':
    case '}':
    case '+': return true;
    default: return false;
    }
}

// The end of the name (dotted) that starts at `begin`: what the lexer takes as
// one identifier.
inline qsizetype NameEnd(const unsigned char *text, qsizetype size, qsizetype begin)
{
    qsizetype at = begin;
    while (at < size) {
        if (IsIdentChar(text[at]))
            ++at;
        else if (text[at] == '.' && at + 1 < size && IsIdentStart(text[at + 1]))
            at += 2;
        else
            break;
    }
    return at;
}

inline qsizetype NameEnd(const char *data, qsizetype size, qsizetype begin)
{
    return NameEnd(reinterpret_cast<const unsigned char *>(data), size, begin);
}

// Keywords and property names are compared as the language does: ASCII letters
// in either case. Small enough to be compiled in where it is asked, as it is
// for every property of a large form.
inline bool SameWord(std::string_view word, std::string_view other)
{
    if (word.size() != other.size())
        return false;
    // Mostly written as the other is: compared a word at a time first.
    if (std::memcmp(word.data(), other.data(), word.size()) == 0)
        return true;
    for (size_t i = 0; i < word.size(); ++i) {
        const char a = word[i];
        const char b = other[i];
        // Bytes that differ are the same only as the two cases of a letter.
        const char lower = char(a | 0x20);
        if (a != b && (lower != char(b | 0x20) || lower < 'a' || lower > 'z'))
            return false;
    }
    return true;
}

// Against a name known when compiled: its length known, the first compare
// is compiled in too.
template<size_t N>
inline bool SameWord(std::string_view word, const char (&known)[N])
{
    if (word.size() != N - 1)
        return false;
    if (std::memcmp(word.data(), known, N - 1) == 0)
        return true;
    return SameWord(word, std::string_view(known, N - 1));
}

// Length of the valid UTF-8 sequence at p, or 0.
int Utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int length;
    char32_t least;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    char32_t code = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

enum class TokenKind : quint8 { End, Identifier, Number, String, Symbol, Error };

// Places in 32 bits, as everywhere in a file no larger than MaxFileSize: the
// parser copies a token at every step.
struct Token
{
    qint32 begin = 0;
    qint32 end = 0;
    TokenKind kind = TokenKind::End;
    char symbol = 0;
};

// Splits the text into identifiers (dotted), numbers, strings (a run of quoted
// pieces and character codes), symbols and binary blocks. Strings end at the
// line's end, so a lost quote is found on its own line.
class Lexer
{
public:
    Lexer(const QByteArray &bytes, qsizetype begin)
        : data(reinterpret_cast<const unsigned char *>(bytes.constData())),
          size(bytes.size()),
          position(begin)
    {}

    // Inlined into the parser's loop: the reader's cost is mostly this.
    [[gnu::always_inline]] Token Next()
    {
        SkipSpace();
        Token token;
        token.begin = position;
        if (position >= size) {
            token.kind = TokenKind::End;
            token.end = position;
            return token;
        }
        const unsigned char c = data[position];
        if (c == '\'' || c == '#') {
            token.kind = ScanString() ? TokenKind::String : TokenKind::Error;
        } else if (IsIdentStart(c)) {
            ScanIdentifier();
            token.kind = TokenKind::Identifier;
        } else if (IsDigit(c) || c == '$'
                   || ((c == '-' || c == '+') && position + 1 < size
                       && (IsDigit(data[position + 1]) || data[position + 1] == '.'))) {
            token.kind = ScanNumber() ? TokenKind::Number : TokenKind::Error;
        } else if (IsSymbolChar(c)) {
            token.kind = TokenKind::Symbol;
            token.symbol = char(c);
            ++position;
        } else {
            Fail(
                position,
                c >= 0x20 && c < 0x7F
                    ? QStringLiteral("unexpected character '%1'").arg(QChar(c))
                    : QStringLiteral("unexpected byte 0x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
            token.kind = TokenKind::Error;
        }
        token.end = position;
        return token;
    }

    // The inside of "{ … }", after the brace: hexadecimal digits and space.
    bool SkipBinary()
    {
        while (position < size) {
            const unsigned char c = data[position];
            if (c == '}')
                return true;
            if (!IsHexDigit(c) && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return Fail(position, QStringLiteral("unexpected character in binary data"));
            ++position;
        }
        return Fail(position, QStringLiteral("binary data not closed with '}'"));
    }

    // Past a symbol and the space around it when the text goes on with
    // exactly that, as the designer writes a property (" = ") or an object's
    // name and class (": "): the symbol needs no token of its own then.
    template<size_t N>
    bool Skip(const char (&text)[N])
    {
        if (size - position < qsizetype(N - 1) || std::memcmp(data + position, text, N - 1) != 0)
            return false;
        position += N - 1;
        return true;
    }

    qsizetype Position() const { return position; }
    qsizetype ErrorOffset() const { return errorOffset; }
    const QString &ErrorMessage() const { return errorMessage; }

    bool Fail(qsizetype offset, const QString &message)
    {
        if (errorMessage.isEmpty()) {
            errorOffset = offset;
            errorMessage = message;
        }
        return false;
    }

private:
    // The scanners work on copies of the place and the bytes' bounds: the
    // bytes may be any memory, so a byte read after each step stored to the
    // lexer would make the compiler keep the place in memory.
    void SkipSpace()
    {
        const unsigned char *const d = data;
        const qsizetype n = size;
        qsizetype at = position;
        while (at < n && (d[at] == ' ' || d[at] == '\t' || d[at] == '\r' || d[at] == '\n'))
            ++at;
        position = at;
    }

    void ScanIdentifier() { position = NameEnd(data, size, position); }

    bool ScanNumber()
    {
        const unsigned char *const d = data;
        const qsizetype n = size;
        const qsizetype start = position;
        qsizetype at = start;
        if (d[at] == '-' || d[at] == '+')
            ++at;
        if (at < n && d[at] == '$') {
            const qsizetype digits = ++at;
            while (at < n && IsHexDigit(d[at]))
                ++at;
            position = at;
            return at > digits || Fail(start, QStringLiteral("expected hexadecimal digits"));
        }
        while (at < n && IsDigit(d[at]))
            ++at;
        if (at < n && d[at] == '.') {
            ++at;
            while (at < n && IsDigit(d[at]))
                ++at;
        }
        if (at < n && (d[at] == 'E' || d[at] == 'e')) {
            ++at;
            if (at < n && (d[at] == '+' || d[at] == '-'))
                ++at;
            const qsizetype digits = at;
            while (at < n && IsDigit(d[at]))
                ++at;
            if (at == digits) {
                position = at;
                return Fail(start, QStringLiteral("malformed number"));
            }
        }
        // Typed numbers: single, date and currency (1.5s, 34700d, 12.34c).
        if (at < n) {
            const unsigned char type = d[at] | 0x20;
            if (type == 's' || type == 'd' || type == 'c')
                ++at;
        }
        position = at;
        if (at < n && IsIdentChar(d[at]))
            return Fail(start, QStringLiteral("malformed number"));
        return true;
    }

    bool ScanString()
    {
        while (position < size) {
            const unsigned char c = data[position];
            if (c == '\'') {
                if (!ScanQuoted())
                    return false;
            } else if (c == '#') {
                if (!ScanCode())
                    return false;
            } else {
                break;
            }
        }
        return true;
    }

    bool ScanQuoted()
    {
        const unsigned char *const d = data;
        const qsizetype n = size;
        const qsizetype open = position;
        qsizetype at = open + 1;
        while (at < n) {
            const unsigned char c = d[at];
            if (c == '\'') {
                if (at + 1 < n && d[at + 1] == '\'') {
                    at += 2;
                    continue;
                }
                position = at + 1;
                return true;
            }
            if (c == '\n' || c == '\r')
                break;
            ++at;
        }
        position = at;
        return Fail(open, QStringLiteral("string not closed with a quote on its line"));
    }

    bool ScanCode()
    {
        const unsigned char *const d = data;
        const qsizetype n = size;
        const qsizetype start = position;
        qsizetype at = start + 1;
        const bool hex = at < n && d[at] == '$';
        if (hex)
            ++at;
        const qsizetype digits = at;
        char32_t code = 0;
        while (at < n && (hex ? IsHexDigit(d[at]) : IsDigit(d[at]))) {
            const unsigned char c = d[at];
            const int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            code = code * (hex ? 16 : 10) + digit;
            if (code > 0x10FFFF) {
                position = at;
                return Fail(start, QStringLiteral("character code out of range"));
            }
            ++at;
        }
        position = at;
        if (at == digits)
            return Fail(start, QStringLiteral("expected a character code after '#'"));
        return true;
    }

    const unsigned char *data;
    qsizetype size;
    qsizetype position;
    qsizetype errorOffset = 0;
    QString errorMessage;
};

} // namespace

// A table of plain records that grows as the parse goes and is cut to its size
// when the parse ends. A small one lives on the heap, which reuses memory from
// file to file. A large one has pages of its own, grown by mremap: the pages
// move, none is copied, and none is touched before a record goes there, however
// the heap was used before (glibc's realloc copies a block that it placed on
// the heap after freeing a large one). Records are placed by index while it
// grows, and by pointer only once it is done. `Prefix` bytes stand before the
// first record.
template<class T, size_t Prefix = 0>
class Table
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(Prefix % alignof(T) == 0);

public:
    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table() { Release(); }

    quint32 Size() const { return quint32(count); }
    T &operator[](quint32 at) { return Data()[at]; }
    const T *Data() const { return reinterpret_cast<const T *>(block + Prefix); }
    T *Data() { return reinterpret_cast<T *>(block + Prefix); }
    char *Block() { return block; }

    // Where the records go: the index of the first.
    quint32 Append(const T *records, size_t n)
    {
        if (count + n > capacity)
            Resize(std::max({count + n, capacity + capacity / 2, size_t(64)}));
        if (n > 0)
            std::memcpy(static_cast<void *>(Data() + count), records, n * sizeof(T));
        count += n;
        return quint32(count - n);
    }
    quint32 Append(const T &record) { return Append(&record, 1); }
    void Fit()
    {
        if (count < capacity)
            Resize(count);
    }

private:
    // From this size on, a table has pages of its own.
    static constexpr size_t MappedFrom = size_t(128) << 10;

    void Resize(size_t records)
    {
        const size_t size = std::max(Prefix + records * sizeof(T), size_t(1));
#ifdef __linux__
        if (mapped != 0 || size >= MappedFrom) {
            ResizeMapped(size);
            capacity = records;
            return;
        }
#endif
        void *moved = std::realloc(block, size);
        if (!moved)
            throw std::bad_alloc();
        block = static_cast<char *>(moved);
        capacity = records;
    }

#ifdef __linux__
    void ResizeMapped(size_t size)
    {
        const size_t length = (size + PageSize() - 1) / PageSize() * PageSize();
        if (mapped == 0) {
            void *pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages == MAP_FAILED)
                throw std::bad_alloc();
            if (block)
                std::memcpy(pages, block, Prefix + count * sizeof(T));
            std::free(block);
            block = static_cast<char *>(pages);
        } else if (length != mapped) {
            void *moved = ::mremap(block, mapped, length, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED)
                throw std::bad_alloc();
            block = static_cast<char *>(moved);
        }
        mapped = length;
    }
    static size_t PageSize()
    {
        static const size_t size = size_t(::sysconf(_SC_PAGESIZE));
        return size;
    }
#endif

    void Release()
    {
#ifdef __linux__
        if (mapped != 0) {
            ::munmap(block, mapped);
            return;
        }
#endif
        std::free(block);
    }

    char *block = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    size_t mapped = 0; // the length of its own pages, 0 while on the heap
};

// The file's tables: its objects in the order they are written, each followed
// by what it holds; their properties; the entries of their lists. In front of
// the objects stands what an object needs to read itself: where the bytes and
// the other tables are.
class Store
{
public:
    using Header = Tables;

    Table<Object, sizeof(Header)> objects;
    Table<Property> properties;
    Table<Value> entries;
    Table<FarName> farNames;

    // Every table at its size, and the header written: the tables move no more.
    void Finish(const QByteArray &bytes)
    {
        objects.Fit();
        properties.Fit();
        entries.Fit();
        farNames.Fit();
        if (!objects.Block())
            objects.Append(Object());
        Header header;
        header.bytes = bytes.constData();
        header.size = bytes.size();
        header.properties = properties.Data();
        header.entries = entries.Data();
        header.propertyCount = properties.Size();
        header.entryCount = entries.Size();
        header.farNames = farNames.Data();
        header.farNameCount = farNames.Size();
        std::memcpy(objects.Block(), &header, sizeof(header));
    }
};

// Places are 32 bits; records small, since a large form has millions of them.
static_assert(MaxFileSize < (qint64(1) << 31));
static_assert(sizeof(Object) <= 24 && sizeof(Property) <= 16 && sizeof(Value) <= 16);
static_assert(sizeof(Store::Header) % alignof(Object) == 0);

namespace {

const Store::Header &HeaderOf(const Object &object)
{
    const Object *first = &object - object.index;
    return *reinterpret_cast<const Store::Header *>(reinterpret_cast<const char *>(first)
                                                    - sizeof(Store::Header));
}

qsizetype SpaceEnd(const char *data, qsizetype size, qsizetype at)
{
    while (at < size
           && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    return at;
}

// An object's name and class, read again from its header ("object Name: TClass",
// or "object TClass"), for one whose places did not fit its record.
struct HeaderNames
{
    std::string_view name;
    std::string_view className;
};

HeaderNames ReadHeader(const Store::Header &header, qsizetype begin)
{
    const char *data = header.bytes;
    const qsizetype size = header.size;
    const qsizetype firstBegin = SpaceEnd(data, size, NameEnd(data, size, begin));
    const qsizetype firstEnd = NameEnd(data, size, firstBegin);
    const qsizetype colon = SpaceEnd(data, size, firstEnd);
    const std::string_view first(data + firstBegin, size_t(firstEnd - firstBegin));
    if (colon >= size || data[colon] != ':')
        return {{}, first};
    const qsizetype classBegin = SpaceEnd(data, size, colon + 1);
    const qsizetype classEnd = NameEnd(data, size, classBegin);
    return {first, std::string_view(data + classBegin, size_t(classEnd - classBegin))};
}

} // namespace

std::string_view Object::HeaderName(bool className) const
{
    const HeaderNames names = ReadHeader(HeaderOf(*this), begin);
    return className ? names.className : names.name;
}

std::string_view Object::NameBefore(const Property &property) const
{
    // Between a name and its value stand only "=" and space.
    const char *text = Text();
    const qsizetype begin = NameBegin(property);
    qsizetype end = property.value.span.begin;
    while (end > begin && text[end - 1] != '=')
        --end;
    --end;
    while (end > begin
           && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'
               || text[end - 1] == '\n'))
        --end;
    return {text + begin, size_t(end - begin)};
}

qsizetype Object::FarNameBegin(const Property &property) const
{
    const Tables &tables = TablesOf();
    const quint32 index = quint32(&property - tables.properties);
    const FarName *end = tables.farNames + tables.farNameCount;
    const FarName *found
        = std::lower_bound(tables.farNames, end, index, [](const FarName &far, quint32 property) {
              return far.property < property;
          });
    Q_ASSERT(found != end && found->property == index);
    return found->nameBegin;
}

namespace {

// The properties the caption walk, its checks and its rewrite read; WalkReads
// compares them, by length, in the same order.
constexpr std::string_view WalkNames[] = {"Menu",
                                          "Action",
                                          "Caption",
                                          "ShowCaption",
                                          "ShowButtons",
                                          "FocusControl",
                                          "Tabs.Strings",
                                          "ShowAccelChar",
                                          "Items.Strings",
                                          "OKButton.Caption",
                                          "HelpButton.Caption",
                                          "CloseButton.Caption",
                                          "CancelButton.Caption",
                                          "OKButton.DefaultCaption",
                                          "HelpButton.DefaultCaption",
                                          "CloseButton.DefaultCaption",
                                          "CancelButton.DefaultCaption"};

// For each length, the first letters of those names, as bits by their low five
// bits, which a letter has in either case: most properties differ in one of
// the two, told without a compare. Other first bytes may share a letter's
// bit; WalkReads then compares.
constexpr std::array<quint32, 32> WalkFirstLetters = [] {
    std::array<quint32, 32> letters {};
    for (std::string_view name : WalkNames)
        letters[name.size()] |= quint32(1) << (name[0] & 31);
    return letters;
}();

inline bool MayBeWalkRead(std::string_view name)
{
    return name.size() < WalkFirstLetters.size()
        && (WalkFirstLetters[name.size()] >> (name[0] & 31) & 1) != 0;
}

} // namespace

bool WalkReads(std::string_view name)
{
    if (!MayBeWalkRead(name))
        return false;
    // The names of WalkNames by length, each compared with its length known.
    switch (name.size()) {
    case 4: return SameWord(name, "Menu");
    case 6: return SameWord(name, "Action");
    case 7: return SameWord(name, "Caption");
    case 11: return SameWord(name, "ShowCaption") || SameWord(name, "ShowButtons");
    case 12: return SameWord(name, "FocusControl") || SameWord(name, "Tabs.Strings");
    case 13: return SameWord(name, "ShowAccelChar") || SameWord(name, "Items.Strings");
    case 16: return SameWord(name, "OKButton.Caption");
    case 18: return SameWord(name, "HelpButton.Caption");
    case 19: return SameWord(name, "CloseButton.Caption");
    case 20: return SameWord(name, "CancelButton.Caption");
    case 23: return SameWord(name, "OKButton.DefaultCaption");
    case 25: return SameWord(name, "HelpButton.DefaultCaption");
    case 26: return SameWord(name, "CloseButton.DefaultCaption");
    case 27: return SameWord(name, "CancelButton.DefaultCaption");
    default: return false;
    }
}

namespace {

// The line breaks among the bytes [from, from + 128): every LF, and every CR
// not followed by an LF (a CR LF is one break, told by its LF). Counted in a
// byte each, which the compiler compares and adds many at once.
[[gnu::always_inline]] inline qsizetype BreaksIn128(const char *data, qsizetype size,
                                                    qsizetype from)
{
    unsigned char breaks = 0, returns = 0;
    for (qsizetype i = from; i < from + 128; ++i) {
        breaks += data[i] == '\n';
        returns += data[i] == '\r';
    }
    qsizetype count = breaks;
    for (qsizetype i = from; returns != 0 && i < from + 128; ++i) {
        if (data[i] != '\r')
            continue;
        --returns;
        count += i + 1 >= size || data[i + 1] != '\n';
    }
    return count;
}

// The marks of `blocks` whole blocks of LineStep bytes from `from`, the line at
// the end of each: 16 or 32 bytes at a time, as the processor can.
[[gnu::target_clones("avx2", "default")]] void MarkBlocks(const char *data, qsizetype size,
                                                          qsizetype from, qsizetype blocks,
                                                          qsizetype &line,
                                                          std::vector<qint32> &marks)
{
    static_assert(FormFile::LineStep == 256);
    for (qsizetype block = 0; block < blocks; ++block, from += FormFile::LineStep) {
        line += BreaksIn128(data, size, from) + BreaksIn128(data, size, from + 128);
        marks.push_back(qint32(line));
    }
}

// Counts the lines of the text the parser has read, a stretch at a time while
// the stretch is still in the cache, and marks the line of every LineStep-th
// byte: a place reported later is then counted from a mark just before it,
// not through all the text before it again.
class LineMarker
{
public:
    LineMarker(const QByteArray &bytes, qsizetype begin, std::vector<qint32> *marks)
        : bytes(bytes), marks(marks), counted(begin)
    {
        if (!marks)
            return;
        marks->clear();
        marks->reserve(size_t((bytes.size() - begin) / FormFile::LineStep + 1));
        marks->push_back(1);
        due = begin + Stretch;
    }

    // The parser has read up to `offset`, at an object it comes to: a file of
    // few objects is marked as places are asked for, as any file past its last
    // whole stretch is.
    void Reach(qsizetype offset)
    {
        if (offset >= due) [[unlikely]]
            CountTo(offset);
    }

private:
    // Less than a first-level cache holds, so the bytes are counted from it.
    static constexpr qsizetype Stretch = 16384;

    [[gnu::noinline]] void CountTo(qsizetype offset)
    {
        const qsizetype blocks = (offset - counted) / FormFile::LineStep;
        MarkBlocks(bytes.constData(), bytes.size(), counted, blocks, line, *marks);
        counted += blocks * FormFile::LineStep;
        due = counted + Stretch;
    }

    const QByteArray &bytes;
    std::vector<qint32> *marks;
    qsizetype counted; // where the last whole block ends
    qsizetype line = 1; // the line at `counted`
    qsizetype due = std::numeric_limits<qsizetype>::max(); // where to count next
};

// Builds the object tree from the tokens, one token of look-ahead, into the
// store. What an object or list holds is gathered in a buffer of its depth and
// placed in the store at its final size when it ends.
class Parser
{
public:
    // The lines' marks go to `lineMarks`, if given.
    Parser(const QByteArray &bytes, qsizetype begin, Store &store, Keep keep,
           std::vector<qint32> *lineMarks = nullptr)
        : bytes(bytes),
          lexer(bytes, begin),
          lines(bytes, begin, lineMarks),
          store(store),
          keep(keep),
          properties(MaxDepth + 2),
          farNames(MaxDepth + 2),
          items(MaxDepth + 2)
    {
        Advance();
    }

    // Some files hold more than one form; the first is the file's form, the
    // others are read only to know the whole file is sound.
    bool ParseFile()
    {
        if (!ParseObject(1))
            return false;
        while (current.kind != TokenKind::End) {
            if (!IsObjectKeyword())
                return Fail(current.begin,
                            QStringLiteral("unexpected text after the form's last \"end\""));
            if (!ParseObject(1))
                return false;
        }
        return true;
    }

    // The places of the object at the start, read alone.
    PropertyPlaces PlacesOfObject()
    {
        ParseObject(1);
        return places;
    }

    qsizetype ErrorOffset() const { return lexer.ErrorOffset(); }
    const QString &ErrorMessage() const { return lexer.ErrorMessage(); }
    qsizetype Objects() const { return objects; }
    bool CaptionSetAgain() const { return captionSetAgain; }

private:
    std::string_view Text(const Token &token) const
    {
        return std::string_view(bytes.constData() + token.begin, size_t(token.end - token.begin));
    }

    [[gnu::always_inline]] bool Advance()
    {
        current = lexer.Next();
        return current.kind != TokenKind::Error;
    }

    bool Fail(qsizetype offset, const QString &message) { return lexer.Fail(offset, message); }

    bool IsSymbol(char symbol) const
    {
        return current.kind == TokenKind::Symbol && current.symbol == symbol;
    }

    template<size_t N>
    bool IsKeyword(const char (&keyword)[N]) const
    {
        return current.kind == TokenKind::Identifier && SameWord(Text(current), keyword);
    }

    // Told by length first: most identifiers are property names, none of them
    // as long as a keyword of the same letters.
    bool IsObjectKeyword() const
    {
        if (current.kind != TokenKind::Identifier)
            return false;
        const char *at = bytes.constData() + current.begin;
        switch (current.end - current.begin) {
        case 6: return IsKeywordAt(at, "object") || IsKeywordAt(at, "inline");
        case 9: return IsKeywordAt(at, "inherited");
        default: return false;
        }
    }

    bool IsEnd() const
    {
        return current.kind == TokenKind::Identifier && current.end - current.begin == 3
            && IsKeywordAt(bytes.constData() + current.begin, "end");
    }

    // Whether the identifier's bytes at `at` are the keyword, given in lower
    // case, in either case. A keyword is letters alone, and no other byte of
    // an identifier gives a lower-case letter with 0x20 set.
    template<size_t N>
    static bool IsKeywordAt(const char *at, const char (&keyword)[N])
    {
        for (size_t i = 0; i + 1 < N; ++i) {
            if ((at[i] | 0x20) != keyword[i])
                return false;
        }
        return true;
    }

    QString Describe(const Token &token) const
    {
        switch (token.kind) {
        case TokenKind::End: return QStringLiteral("the end of the file");
        case TokenKind::String: return QStringLiteral("a string");
        case TokenKind::Number: return QStringLiteral("a number");
        default:
            return QLatin1Char('"')
                + QString::fromUtf8(Text(token).data(), qsizetype(Text(token).size()))
                + QLatin1Char('"');
        }
    }

    bool Expected(const QString &what)
    {
        if (current.kind == TokenKind::Error)
            return false;
        return Fail(current.begin,
                    QStringLiteral("expected %1, found %2").arg(what, Describe(current)));
    }

    // The object at the current keyword, into the next place of the table of
    // objects; what it holds follows it there. Everything it calls is compiled
    // into it, the lexer's scanners too, as they are into the lexical pass:
    // this loop reads every property of the file.
    [[gnu::flatten]] bool ParseObject(int depth)
    {
        ++objects;
        if (depth > MaxDepth)
            return Fail(current.begin,
                        QStringLiteral("objects nested more than %1 deep").arg(MaxDepth));
        if (!IsObjectKeyword())
            return Expected(QStringLiteral("\"object\", \"inherited\" or \"inline\""));
        lines.Reach(current.begin);
        Object object;
        const std::string_view keyword = Text(current);
        object.kind = (keyword[0] | 0x20) == 'o' ? Object::Kind::Object
            : keyword.size() == 9                ? Object::Kind::Inherited
                                                 : Object::Kind::Inline;
        object.begin = current.begin;
        if (!Advance())
            return false;
        if (current.kind != TokenKind::Identifier)
            return Expected(QStringLiteral("the object's name and class"));
        const Token first = current;
        std::string_view name;
        Token type = first;
        const bool colon = lexer.Skip(": ");
        if (!colon && !Advance())
            return false;
        if (colon || IsSymbol(':')) {
            if (!Advance())
                return false;
            if (current.kind != TokenKind::Identifier)
                return Expected(QStringLiteral("a class name"));
            name = Text(first);
            type = current;
            if (!Advance())
                return false;
        }
        qsizetype propertiesEnd = type.end;
        // As the record keeps them: lengths and an offset of a byte each.
        const bool nameAfterSpace
            = name.empty() || first.begin == object.begin + qsizetype(keyword.size()) + 1;
        const qsizetype classOffset = type.begin - object.begin;
        const qsizetype classLength = type.end - type.begin;
        if (nameAfterSpace && qsizetype(name.size()) < Object::Overflow
            && classOffset < Object::Overflow && classLength < Object::Overflow) {
            object.nameLength = quint8(name.size());
            object.classOffset = quint8(classOffset);
            object.classLength = quint8(classLength);
        } else {
            object.nameLength = object.classOffset = object.classLength = Object::Overflow;
        }
        if (IsSymbol('[')) {
            if (!Advance())
                return false;
            if (current.kind != TokenKind::Number)
                return Expected(QStringLiteral("a number"));
            if (!Advance())
                return false;
            if (!IsSymbol(']'))
                return Expected(QStringLiteral("\"]\""));
            propertiesEnd = current.end;
            if (!Advance())
                return false;
        }
        const quint32 self = store.objects.Append(object);
        object.index = self;
        std::vector<Property> &own = properties[size_t(depth)];
        own.clear();
        std::vector<FarName> &far = farNames[size_t(depth)];
        far.clear();
        qint32 firstPropertyBegin = -1;
        int captions = 0; // the object's properties named Caption
        for (;;) {
            if (current.kind != TokenKind::Identifier) {
                if (current.kind == TokenKind::End)
                    return Fail(
                        current.begin,
                        QStringLiteral("the file ends inside object \"%1\"; \"end\" is missing")
                            .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
                return Expected(QStringLiteral("a property, an object or \"end\""));
            }
            // "end" and the keywords told by their length first: most
            // identifiers here are property names of other lengths.
            const qsizetype length = current.end - current.begin;
            if (length == 3 && IsEnd()) {
                // The table may have moved while the children were read.
                Object &placed = store.objects[self];
                placed.index = self;
                placed.descendants = store.objects.Size() - self - 1;
                if (depth == 1)
                    places = {firstPropertyBegin, propertiesEnd};
                if (captions > 1)
                    captionSetAgain = true;
                placed.propertyCount = quint32(own.size());
                placed.propertyFirst = store.properties.Append(own.data(), own.size());
                for (FarName &named : far) {
                    named.property += placed.propertyFirst;
                    store.farNames.Append(named);
                }
                return Advance();
            }
            if ((length == 6 || length == 9) && IsObjectKeyword()) {
                if (!ParseObject(depth + 1))
                    return false;
                continue;
            }
            Property property;
            const std::string_view propertyName = Text(current);
            const qsizetype nameBegin = current.begin;
            if (!ParseProperty(property, depth))
                return false;
            propertiesEnd = property.value.span.end;
            if (firstPropertyBegin < 0)
                firstPropertyBegin = qint32(nameBegin);
            if (keep == Keep::All || (MayBeWalkRead(propertyName) && WalkReads(propertyName))) {
                captions += propertyName.size() == 7 && SameWord(propertyName, "Caption");
                const qsizetype distance = property.value.span.begin - nameBegin;
                if (distance <= 0xFFFF) {
                    property.value.nameDistance = quint16(distance);
                } else {
                    property.value.nameDistance = 0;
                    far.push_back({quint32(own.size()), qint32(nameBegin)});
                }
                own.push_back(property);
            }
        }
    }

    // "Name = value", at an identifier.
    [[gnu::always_inline]] bool ParseProperty(Property &property, int depth)
    {
        // The lexer stands at the name's end.
        if (!lexer.Skip(" = ")) {
            if (!Advance())
                return false;
            if (!IsSymbol('='))
                return Expected(QStringLiteral("\"=\" after the property name"));
        }
        if (!Advance())
            return false;
        // A number, a name or a string, as most values are, read here as
        // ParseValue reads it.
        if (depth <= MaxDepth
            && (current.kind == TokenKind::Number || current.kind == TokenKind::Identifier)) {
            Value &value = property.value;
            value.kind
                = current.kind == TokenKind::Number ? Value::Kind::Number : Value::Kind::Identifier;
            value.span = Span(current.begin, current.end);
            return Advance();
        }
        if (depth <= MaxDepth && current.kind == TokenKind::String)
            return ParseString(property.value);
        return ParseValue(property.value, depth);
    }

    bool ParseString(Value &value)
    {
        value.kind = Value::Kind::String;
        value.span.begin = current.begin;
        for (;;) {
            value.span.end = current.end;
            if (!Advance())
                return false;
            if (!IsSymbol('+'))
                return true;
            if (!Advance())
                return false;
            if (current.kind != TokenKind::String)
                return Expected(QStringLiteral("a string after \"+\""));
        }
    }

    bool ParseValue(Value &value, int depth)
    {
        if (depth > MaxDepth)
            return Fail(current.begin,
                        QStringLiteral("values nested more than %1 deep").arg(MaxDepth));
        value.span.begin = current.begin;
        switch (current.kind) {
        case TokenKind::String: return ParseString(value);
        case TokenKind::Number:
        case TokenKind::Identifier:
            value.kind
                = current.kind == TokenKind::Number ? Value::Kind::Number : Value::Kind::Identifier;
            value.span.end = current.end;
            return Advance();
        case TokenKind::Symbol: break;
        default: return Expected(QStringLiteral("a value"));
        }
        const qsizetype open = current.begin;
        switch (current.symbol) {
        case '[':
            value.kind = Value::Kind::Set;
            if (!Advance())
                return false;
            while (!IsSymbol(']')) {
                if (current.kind != TokenKind::Identifier && current.kind != TokenKind::Number
                    && current.kind != TokenKind::String)
                    return Expected(QStringLiteral("a set element or \"]\""));
                if (!Advance())
                    return false;
                if (IsSymbol(',')) {
                    if (!Advance())
                        return false;
                } else if (!IsSymbol(']')) {
                    return Expected(QStringLiteral("\",\" or \"]\""));
                }
            }
            break;
        case '(':
            value.kind = Value::Kind::List;
            if (!Advance())
                return false;
            {
                std::vector<Value> &entries = items[size_t(depth)];
                entries.clear();
                while (!IsSymbol(')')) {
                    if (current.kind == TokenKind::End)
                        return Fail(open, QStringLiteral("list not closed with \")\""));
                    Value item;
                    if (!ParseValue(item, depth + 1))
                        return false;
                    entries.push_back(item);
                }
                if (!entries.empty()) {
                    Value counted;
                    counted.items = quint32(entries.size());
                    value.items = store.entries.Append(counted) + 1;
                    store.entries.Append(entries.data(), entries.size());
                }
            }
            break;
        case '<':
            value.kind = Value::Kind::Collection;
            if (!Advance())
                return false;
            while (!IsSymbol('>')) {
                if (!IsKeyword("item"))
                    return Expected(QStringLiteral("\"item\" or \">\""));
                if (!Advance())
                    return false;
                while (!IsEnd()) {
                    if (current.kind != TokenKind::Identifier) {
                        if (current.kind == TokenKind::End)
                            return Fail(open,
                                        QStringLiteral("collection item not closed with \"end\""));
                        return Expected(QStringLiteral("a property or \"end\""));
                    }
                    Property ignored;
                    if (!ParseProperty(ignored, depth + 1))
                        return false;
                }
                if (!Advance())
                    return false;
            }
            break;
        case '{':
            value.kind = Value::Kind::Binary;
            if (!lexer.SkipBinary())
                return false;
            if (!Advance())
                return false;
            break;
        default: return Expected(QStringLiteral("a value"));
        }
        value.span.end = current.end;
        return Advance();
    }

    const QByteArray &bytes;
    Lexer lexer;
    LineMarker lines;
    Store &store;
    const Keep keep;
    // One buffer per depth, reused by each object or list at that depth.
    std::vector<std::vector<Property>> properties;
    // Of those, the ones whose names start too far before their values.
    std::vector<std::vector<FarName>> farNames;
    std::vector<std::vector<Value>> items;
    qsizetype objects = 0;
    bool captionSetAgain = false;
    PropertyPlaces places; // of the last object read at the outermost depth
    Token current;
};

} // namespace

PropertyPlaces PlacesOf(const FormFile &file, const Object &object)
{
    // The file was read whole, so its objects read again as they did.
    Store store;
    Parser parser(file.bytes, object.begin, store, Keep::Captions);
    return parser.PlacesOfObject();
}

// Loading sets each property in turn, so a later one of the same name wins.
const Property *Object::Find(std::string_view propertyName) const
{
    const std::span<const Property> properties = Properties();
    for (auto property = properties.rbegin(); property != properties.rend(); ++property) {
        if (SameWord(NameOf(*property), propertyName))
            return &*property;
    }
    return nullptr;
}

bool SamePropertyName(std::string_view name, std::string_view other)
{
    return SameWord(name, other);
}

QString FormError::Text() const
{
    if (location)
        return QStringLiteral("%1:%2:%3: error: %4")
            .arg(path)
            .arg(location->line)
            .arg(location->column)
            .arg(message);
    return QStringLiteral("%1: error: %2").arg(path, message);
}

namespace {

// Counts the line breaks whose first character is in [from, to): every LF, and
// every CR not followed by an LF (a CR LF is one break, told by its LF), and
// moves `start` to the start of the line after the last of them.
[[gnu::target_clones("avx2", "default")]] void CountBreaks(const char *data, qsizetype size,
                                                           qsizetype from, qsizetype to,
                                                           qsizetype &line, qsizetype &start)
{
    const char *const begin = data + from;
    const char *const end = data + to;
    // In runs of at most 224 bytes, each counted in one byte: the compiler
    // then compares and adds many bytes at once, several times faster than
    // std::count, whose count is wider. A multiple of 32, so that no run but
    // the last leaves bytes to be counted one at a time, 16 or 32 at a time as
    // the processor can (compiled for both, chosen when the program starts).
    // CRs are counted in the same pass, and only a run that holds one is
    // looked at again.
    for (const char *run = begin; run < end;) {
        const qsizetype length = std::min<qsizetype>(end - run, 224);
        unsigned char breaks = 0, returns = 0;
        for (qsizetype i = 0; i < length; ++i) {
            breaks += run[i] == '\n';
            returns += run[i] == '\r';
        }
        line += breaks;
        for (qsizetype i = 0; returns != 0 && i < length; ++i) {
            if (run[i] != '\r')
                continue;
            --returns;
            const qsizetype at = run + i - data;
            if (at + 1 < size && data[at + 1] == '\n')
                continue;
            ++line;
            start = std::max(start, at + 1);
        }
        run += length;
    }
    if (const void *lf = ::memrchr(begin, '\n', size_t(end - begin)))
        start = std::max(start, qsizetype(static_cast<const char *>(lf) + 1 - data));
}

// Where the line that holds the byte before `at` starts: after the last break
// before `at`, or at `begin`.
qsizetype LineStartBefore(const char *data, qsizetype size, qsizetype begin, qsizetype at)
{
    for (qsizetype i = at; i > begin; --i) {
        const char c = data[i - 1];
        if (c == '\n' || (c == '\r' && (i >= size || data[i] != '\n')))
            return i;
    }
    return begin;
}

} // namespace

Location FormFile::LocationOf(qsizetype offset) const
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    offset = std::clamp(offset, bodyBegin, size);
    // Counted from the place's mark, or from the last place asked for when
    // that is on the way: places are mostly asked for in file order. Marks
    // the reader did not make are made on the way.
    const size_t block = size_t((offset - bodyBegin) / LineStep);
    if (lineMarks.empty())
        lineMarks.push_back(1);
    const size_t first = std::min(block, lineMarks.size() - 1);
    qsizetype from = bodyBegin + qsizetype(first) * LineStep;
    qsizetype line = lineMarks[first];
    qsizetype start = -1; // the line's start, once a break before the place is seen
    if (lastOffset >= from && lastOffset <= offset) {
        from = lastOffset;
        line = lastLine.line;
        start = lastLine.start;
    }
    // Each break is told by one byte, so counts over ranges that meet add up.
    for (size_t next = first + 1; next <= block; ++next) {
        const qsizetype boundary = bodyBegin + qsizetype(next) * LineStep;
        CountBreaks(data, size, from, boundary, line, start);
        lineMarks.push_back(qint32(line));
        from = boundary;
    }
    CountBreaks(data, size, from, offset, line, start);
    if (start < 0)
        start = LineStartBefore(data, size, bodyBegin, from);
    lastOffset = offset;
    lastLine = {start, line};
    int column = 1;
    if (encoding == Encoding::Named) {
        // A character may take more than one byte; the decoded text tells.
        const QString text = Decode(encoding, bytes.constData() + start, offset - start);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
                ++column;
        }
    } else if (encoding != Encoding::Utf8) {
        column += int(offset - start);
    } else {
        // Continuation bytes of UTF-8 (10xxxxxx) belong to the character
        // before them: counted eight bytes at a time, by their top two bits,
        // the eight ones or zeros summed in the top byte of a product (a
        // processor of the baseline has no instruction to count bits).
        qsizetype continuations = 0;
        qsizetype i = start;
        for (; i + qsizetype(sizeof(quint64)) <= offset; i += sizeof(quint64)) {
            const quint64 word = words::At(data + i);
            continuations
                += qsizetype((((word & ~(word << 1) & words::Highs) >> 7) * words::Ones) >> 56);
        }
        for (; i < offset; ++i)
            continuations += (uchar(data[i]) & 0xC0) == 0x80;
        column += int(offset - start - continuations);
    }
    return {int(line), column};
}

QString FormFile::Text(const Value &value) const
{
    return Text(value.span);
}

// Pieces are quoted runs and character codes; between runs stand only space and
// "+", which decode to nothing.
QString FormFile::Text(Span span) const
{
    QString text;
    const char *data = bytes.constData();
    qsizetype i = span.begin;
    while (i < span.end) {
        if (data[i] == '\'') {
            ++i;
            for (;;) {
                const qsizetype quote = bytes.indexOf('\'', i);
                text += Decode(encoding, data + i, quote - i);
                i = quote + 1;
                if (i < span.end && data[i] == '\'') {
                    text += u'\'';
                    ++i;
                    continue;
                }
                break;
            }
        } else if (data[i] == '#') {
            ++i;
            const bool hex = data[i] == '$';
            if (hex)
                ++i;
            char32_t code = 0;
            while (i < span.end && (hex ? IsHexDigit(data[i]) : IsDigit(data[i]))) {
                const unsigned char c = data[i];
                code = code * (hex ? 16 : 10) + (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                ++i;
            }
            if (code > 0xFFFF)
                text += QChar::fromUcs4(code);
            else
                text += QChar(char16_t(code));
        } else {
            ++i;
        }
    }
    return text;
}

std::vector<StringSegment> FormFile::Segments(const Value &value) const
{
    std::vector<StringSegment> segments;
    const char *data = bytes.constData();
    qsizetype i = value.span.begin;
    while (i < value.span.end) {
        const qsizetype begin = i;
        while (i < value.span.end && (data[i] == '\'' || data[i] == '#')) {
            if (data[i] == '\'') {
                // A doubled quote inside the piece is part of it.
                for (;;) {
                    i = bytes.indexOf('\'', i + 1) + 1;
                    if (i >= value.span.end || data[i] != '\'')
                        break;
                }
            } else {
                ++i;
                while (i < value.span.end && data[i] != '\'' && data[i] != '#' && data[i] != ' '
                       && data[i] != '+' && data[i] != '\t' && data[i] != '\r' && data[i] != '\n')
                    ++i;
            }
        }
        segments.push_back({{begin, i}});
        while (i < value.span.end && data[i] != '\'' && data[i] != '#')
            ++i;
    }
    return segments;
}

QByteArray FormFile::LineEnding() const
{
    // The first line's ending; a CR is looked for only before the first LF.
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype limit = lf < 0 ? bytes.size() : lf;
    const void *cr = std::memchr(bytes.constData(), '\r', size_t(limit));
    if (!cr)
        return QByteArrayLiteral("\n");
    const qsizetype at = static_cast<const char *>(cr) - bytes.constData();
    return at + 1 == lf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\r");
}

std::optional<qsizetype> FirstInvalidByte(const Encoding &encoding, const char *data,
                                          qsizetype size)
{
    if (encoding == Encoding::Windows1252)
        return std::nullopt;
    if (encoding == Encoding::Named) {
        if (IsPlainAscii(data, size))
            return std::nullopt;
        if (ValidIn(encoding, data, size))
            return std::nullopt;
        // Byte by byte, keeping the state between them, to the character in
        // which the error shows.
        QStringDecoder stepwise(encoding.name.constData());
        qsizetype character = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const QString decoded = stepwise.decode(QByteArrayView(data + i, 1));
            if (stepwise.hasError())
                return character;
            if (!decoded.isEmpty())
                character = i + 1;
        }
        return character; // cut off at the end
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    // Most captions are ASCII, which is valid: eight bytes at a time past it.
    const auto *at = p;
    for (quint64 eight; end - at >= 8; at += 8) {
        std::memcpy(&eight, at, 8);
        if (eight & 0x8080808080808080u)
            break;
    }
    while (at < end) {
        const int length = Utf8SequenceLength(at, end);
        if (length == 0)
            return at - p;
        at += length;
    }
    return std::nullopt;
}

QString Decode(const Encoding &encoding, const char *data, qsizetype size)
{
    if (encoding == Encoding::Utf8) {
        // Qt's decoding takes EF BB BF at the start for a byte-order mark and
        // drops it; in a string it is the character U+FEFF, however often.
        qsizetype marks = 0;
        while (size - 3 * marks >= 3 && std::memcmp(data + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
            ++marks;
        if (marks == 0)
            return QString::fromUtf8(data, size);
        return QString(marks, QChar(0xFEFF))
            + QString::fromUtf8(data + 3 * marks, size - 3 * marks);
    }
    if (encoding == Encoding::Named) {
        if (IsPlainAscii(data, size))
            return QString::fromLatin1(data, size);
        return ConvertersOf(encoding).decoder.decode(QByteArrayView(data, size));
    }
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        out[i] = (c >= 0x80 && c < 0xA0) ? Windows1252High[c - 0x80] : char16_t(c);
    }
    return text;
}

bool CanWrite(const Encoding &encoding, QStringView character)
{
    if (character.isEmpty())
        return false;
    const char16_t unit = character[0].unicode();
    if (character.size() == 1 && (IsControl(unit) || QChar::isSurrogate(unit)))
        return false;
    if (character.size() > 1
        && (character.size() > 2 || !QChar::isHighSurrogate(unit)
            || !character[1].isLowSurrogate()))
        return false;
    switch (encoding.kind) {
    case Encoding::Utf8: return true;
    case Encoding::Windows1252: return character.size() == 1 && Windows1252Byte(unit) >= 0;
    case Encoding::Named: return NamedBytes(encoding, character).has_value();
    }
    return false;
}

QByteArray EncodeString(const Encoding &encoding, QStringView text)
{
    QByteArray out;
    bool quoted = false;
    auto openQuote = [&] {
        if (!quoted)
            out += '\'';
        quoted = true;
    };
    auto closeQuote = [&] {
        if (quoted)
            out += '\'';
        quoted = false;
    };
    auto writeCodes = [&](QStringView character) {
        closeQuote();
        for (const QChar unit : character) {
            out += '#';
            out += QByteArray::number(uint(unit.unicode()));
        }
    };
    qsizetype oneByOneUntil = 0; // the end of a run that did not convert at once
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool pair
            = QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView character = text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        if (unit == u'\'') {
            openQuote();
            out += "''";
        } else if (encoding == Encoding::Named && i >= oneByOneUntil
                   && CanWrite(encoding, character)) {
            // A run of characters the code page may hold, converted at once; if
            // it lacks one of them, the rest of the run goes one by one.
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != u'\'' && !IsControl(text[end].unicode())
                   && !text[end].isSurrogate())
                ++end;
            const qsizetype begin = i + 1 - character.size();
            openQuote();
            if (const auto run = NamedBytes(encoding, text.mid(begin, end - begin))) {
                out += *run;
                i = end - 1;
            } else {
                out += *NamedBytes(encoding, character);
                oneByOneUntil = end;
            }
        } else if (CanWrite(encoding, character)) {
            openQuote();
            if (encoding == Encoding::Utf8)
                out += character.toUtf8();
            else if (encoding == Encoding::Named)
                out += *NamedBytes(encoding, character);
            else
                out += char(Windows1252Byte(unit));
        } else {
            writeCodes(character);
        }
    }
    closeQuote();
    if (out.isEmpty())
        out = "''";
    return out;
}

std::optional<ValueAt> ReadValueAt(const QByteArray &bytes, qsizetype begin)
{
    Lexer lexer(bytes, begin);
    Token token = lexer.Next();
    if (token.begin != begin)
        return std::nullopt;
    switch (token.kind) {
    case TokenKind::Identifier: return ValueAt {Value::Kind::Identifier, token.end};
    case TokenKind::Number: return ValueAt {Value::Kind::Number, token.end};
    case TokenKind::String: break;
    default: return std::nullopt;
    }
    // Strings joined by "+", as the parser joins them.
    qsizetype end = token.end;
    for (;;) {
        const Token plus = lexer.Next();
        if (plus.kind != TokenKind::Symbol || plus.symbol != '+')
            return ValueAt {Value::Kind::String, end};
        const Token next = lexer.Next();
        if (next.kind != TokenKind::String)
            return std::nullopt;
        end = next.end;
    }
}

TokenizeResult Tokenize(const QByteArray &bytes, qsizetype begin)
{
    Lexer lexer(bytes, begin);
    TokenizeResult result;
    for (;;) {
        const Token token = lexer.Next();
        if (token.kind == TokenKind::Error) {
            result.error = {lexer.ErrorOffset(), lexer.ErrorMessage()};
            return result;
        }
        if (token.kind == TokenKind::End)
            return result;
        ++result.tokens;
        if (token.kind == TokenKind::Symbol && token.symbol == '{' && !lexer.SkipBinary()) {
            result.error = {lexer.ErrorOffset(), lexer.ErrorMessage()};
            return result;
        }
    }
}

namespace {

// Which wide encoding the file is in, by its byte-order mark or, lacking one, by
// NUL bytes where ASCII text in it has them; empty for none. A text form
// starts with ASCII ("object", "inherited", "inline"), so its first bytes tell.
QString WideEncoding(const QByteArray &data)
{
    if (data.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return QStringLiteral("the file is UTF-32 (little-endian, by its byte-order mark)");
    if (data.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return QStringLiteral("the file is UTF-32 (big-endian, by its byte-order mark)");
    if (data.startsWith("\xFF\xFE"))
        return QStringLiteral("the file is UTF-16 (little-endian, by its byte-order mark)");
    if (data.startsWith("\xFE\xFF"))
        return QStringLiteral("the file is UTF-16 (big-endian, by its byte-order mark)");
    const qsizetype sample = qMin<qsizetype>(data.size(), 256);
    if (sample < 2 || !QByteArrayView(data.constData(), sample).contains('\0'))
        return {};
    // Whether, in each group of the width, the bytes at the given places are all
    // NUL and those at the others not all.
    auto pattern = [&](int width, std::initializer_list<int> nul) {
        const qsizetype size = sample - sample % width;
        if (size == 0)
            return false;
        bool text = false;
        for (qsizetype i = 0; i < size; ++i) {
            const bool zero = data[i] == 0;
            if (std::find(nul.begin(), nul.end(), int(i % width)) != nul.end()) {
                if (!zero)
                    return false;
            } else if (!zero) {
                text = true;
            }
        }
        return text;
    };
    if (pattern(4, {1, 2, 3}))
        return QStringLiteral(
            "the file looks like UTF-32 (little-endian): three bytes in four are NUL");
    if (pattern(4, {0, 1, 2}))
        return QStringLiteral(
            "the file looks like UTF-32 (big-endian): three bytes in four are NUL");
    if (pattern(2, {1}))
        return QStringLiteral(
            "the file looks like UTF-16 (little-endian): every other byte is NUL");
    if (pattern(2, {0}))
        return QStringLiteral("the file looks like UTF-16 (big-endian): every other byte is NUL");
    return {};
}

} // namespace

std::variant<Encoding, QString> Encoding::ForName(const QString &name)
{
    const QByteArray latin = name.toLatin1();
    QStringDecoder decoder(latin.constData());
    QStringEncoder encoder(latin.constData());
    if (name.isEmpty() || latin != name.toUtf8() || !decoder.isValid() || !encoder.isValid())
        return QStringLiteral("unknown encoding \"%1\"").arg(name);
    const QByteArray known = decoder.name();
    if (known == "UTF-8")
        return Encoding(Utf8);
    if (known == "windows-1252")
        return Encoding(Windows1252);
    // The syntax is ASCII: quotes, "#", line ends and names must be the bytes
    // they are in ASCII.
    QByteArray ascii = "\t\n\r";
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    const QString asText = QString::fromLatin1(ascii);
    const QByteArray written = encoder.encode(asText);
    const QString read = decoder.decode(ascii);
    if (encoder.hasError() || decoder.hasError() || written != ascii || read != asText)
        return QStringLiteral("%1 does not write ASCII as ASCII, as form files are written")
            .arg(QString::fromLatin1(known));
    Encoding encoding(Named);
    encoding.name = known;
    return encoding;
}

QString Encoding::Name() const
{
    switch (kind) {
    case Utf8: return QStringLiteral("UTF-8");
    case Windows1252: return QStringLiteral("windows-1252");
    case Named: return QString::fromLatin1(name);
    }
    return {};
}

std::variant<FormFile, FormError> Parse(const QString &path, QByteArray bytes, const Encoding &ansi,
                                        Keep keep)
{
    FormFile file;
    file.path = path;
    file.nativePath = QFile::encodeName(path);
    file.bytes = std::move(bytes);
    const QByteArray &data = file.bytes;
    auto error = [&](const QString &message) { return FormError {path, std::nullopt, message}; };
    if (data.size() > MaxFileSize)
        return error(QStringLiteral("the file is larger than %1 GB, which no form file is")
                         .arg(MaxFileSize >> 30));

    // A binary form starts with its signature, or with the resource header
    // that a compiled-in form carries before it.
    if (data.startsWith("TPF0")
        || (data.startsWith("\xFF\x0A\x00") && data.left(64).contains("TPF0")))
        return error(QStringLiteral("this is a binary form file; save it as text first"));
    if (const QString wide = WideEncoding(data); !wide.isEmpty())
        return error(wide
                     + QStringLiteral("; form files are read as UTF-8 or an ANSI code page: "
                                      "save it as UTF-8 first"));
    if (data.startsWith("\xEF\xBB\xBF")) {
        file.encoding = Encoding::Utf8;
        file.bodyBegin = 3;
    } else {
        file.encoding = path.endsWith(QLatin1String(".dfm"), Qt::CaseInsensitive)
            ? ansi
            : Encoding(Encoding::Utf8);
    }

    auto store = std::make_shared<Store>();
    Parser parser(file.bytes, file.bodyBegin, *store, keep, &file.lineMarks);
    if (!parser.ParseFile())
        return FormError {path, file.LocationOf(parser.ErrorOffset()), parser.ErrorMessage()};
    store->Finish(file.bytes);
    file.root = store->objects.Data();
    file.store = std::move(store);
    file.objects = parser.Objects();
    file.captionSetAgain = parser.CaptionSetAgain();
    return file;
}

namespace {

QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString NotRegular(mode_t mode)
{
    return QStringLiteral("is %1, not a form file").arg(KindOf(mode));
}

QString SystemReason(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// What read() gives, going on after a signal interrupts it.
ssize_t ReadSome(int fd, char *data, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

namespace {

// Opens the regular file a path names for reading, with its status, or says
// why not; the descriptor is closed by the caller.
std::optional<QString> OpenRegularFile(const QByteArray &nativePath, int &fd, struct stat &status)
{
    fd = -1;
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return SystemReason("cannot be opened", ENOENT);
    // Looked at before it is opened: opening a device may itself do something.
    if (::stat(nativePath.constData(), &status) != 0)
        return SystemReason("cannot be opened", errno);
    if (!S_ISREG(status.st_mode))
        return NotRegular(status.st_mode);
    // Without waiting, should it have become a FIFO since. A regular file reads
    // the same either way, and nothing else is read.
    fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SystemReason("cannot be opened", errno);
    if (::fstat(fd, &status) != 0)
        return SystemReason("cannot be read", errno);
    if (!S_ISREG(status.st_mode))
        return NotRegular(status.st_mode);
    return std::nullopt;
}

struct Closer
{
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<QString> ReadRegularFile(const QByteArray &nativePath, QByteArray &bytes,
                                       struct stat &status)
{
    int fd;
    const std::optional<QString> error = OpenRegularFile(nativePath, fd, status);
    const Closer closer {fd};
    if (error)
        return error;
    auto tooLarge = [] {
        return QStringLiteral("is larger than %1 GB, which no form file is; it was not read")
            .arg(MaxFileSize >> 30);
    };
    if (status.st_size > MaxFileSize)
        return tooLarge();
    // Read to the end, not to the size seen: the file may be growing. One byte
    // more than the limit tells that it went beyond. The buffer is made at that
    // size exactly: resizing would round it up.
    bytes = QByteArray(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > MaxFileSize)
                return tooLarge();
            bytes.resize(qMin<qsizetype>(MaxFileSize + 1, qMax<qsizetype>(size * 2, 4096)));
        }
        const ssize_t got = ReadSome(fd, bytes.data() + size, size_t(bytes.size() - size));
        if (got < 0)
            return SystemReason("cannot be read", errno);
        if (got == 0)
            break;
        size += got;
    }
    if (size > MaxFileSize)
        return tooLarge();
    bytes.resize(size);
    return std::nullopt;
}

std::optional<QString> CompareRegularFile(const QByteArray &nativePath, const QByteArray &expected,
                                          bool &same, struct stat &status)
{
    same = false;
    int fd;
    const std::optional<QString> error = OpenRegularFile(nativePath, fd, status);
    const Closer closer {fd};
    if (error)
        return error;
    if (status.st_size != expected.size())
        return std::nullopt;
    // To the end, as a read would: a file that grew since its status is not the same.
    constexpr qsizetype Piece = qsizetype(1) << 18;
    const std::unique_ptr<char[]> buffer(new char[Piece]);
    qsizetype at = 0;
    for (;;) {
        const ssize_t got = ReadSome(fd, buffer.get(), size_t(Piece));
        if (got < 0)
            return SystemReason("cannot be read", errno);
        if (got == 0)
            break;
        if (got > expected.size() - at
            || std::memcmp(buffer.get(), expected.constData() + at, size_t(got)) != 0)
            return std::nullopt;
        at += got;
    }
    same = at == expected.size();
    return std::nullopt;
}

QString DisplayPath(const QByteArray &nativePath)
{
    QString shown;
    const char *data = nativePath.constData();
    const qsizetype size = nativePath.size();
    for (qsizetype at = 0; at < size;) {
        const std::optional<qsizetype> bad = FirstInvalidByte(Encoding::Utf8, data + at, size - at);
        const qsizetype good = bad ? *bad : size - at;
        shown += Decode(Encoding::Utf8, data + at, good);
        at += good;
        if (bad) {
            shown += QStringLiteral("\\x%1").arg(uint(uchar(data[at])), 2, 16, QLatin1Char('0'));
            ++at;
        }
    }
    return shown;
}

std::variant<FormFile, FormError> Read(const QByteArray &nativePath, const Encoding &ansi,
                                       Keep keep)
{
    const QString path = DisplayPath(nativePath);
    QByteArray bytes;
    struct stat status;
    if (std::optional<QString> error = ReadRegularFile(nativePath, bytes, status))
        return FormError {path, std::nullopt, *error};
    auto parsed = Parse(path, std::move(bytes), ansi, keep);
    if (auto *file = std::get_if<FormFile>(&parsed))
        file->nativePath = nativePath;
    return parsed;
}

std::variant<FormFile, FormError> Read(const QString &path, const Encoding &ansi, Keep keep)
{
    return Read(QFile::encodeName(path), ansi, keep);
}

} // namespace formfile
