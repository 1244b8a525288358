// Text form files (Lazarus .lfm, Delphi text .dfm): the object tree as written,
// with every value's place in the text, so changed captions can be written back
// while every other byte of the file stays as it was.
//
//   Encoding        how string bytes are read and written (UTF-8, Windows-1252 or
//                   another code page Qt's converters know)
//   Tokenizer       the lexical pass alone
//   FormFile        a parsed file: its bytes, its objects, line and column lookup
//   Parse / Read    bytes or a path to a FormFile, or a FormError with its place
#pragma once

#include <QByteArray>
#include <QString>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace formfile {

// A range of bytes of the file: [begin, end). No file read is larger than
// MaxFileSize, so 32 bits hold any place in it; the tree keeps millions.
struct Span
{
    qint32 begin = 0;
    qint32 end = 0;
    constexpr Span() = default;
    constexpr Span(qsizetype begin, qsizetype end) : begin(qint32(begin)), end(qint32(end)) {}
};

// UTF-8 and Windows-1252 are converted here, fast; any other code page by Qt's
// converters, under the name they know it by.
struct Encoding
{
    enum Kind { Utf8, Windows1252, Named };
    Kind kind = Utf8;
    QByteArray name; // for Named: the converters' own name for it

    Encoding(Kind kind = Utf8) : kind(kind) {}
    bool operator==(Kind other) const { return kind == other; }
    // The code page of that name, or why there is none: Qt's converters must know
    // it, and it must write plain ASCII as itself, as the syntax of a form is.
    static std::variant<Encoding, QString> ForName(const QString &name);
    // As messages name it: "UTF-8", "windows-1251".
    QString Name() const;
};

// A run of string pieces written without space between them ('…'#13#10'…'):
// one side of a "+" join.
struct StringSegment
{
    Span span;
};

struct Value
{
    enum class Kind : quint8 { String, Number, Identifier, Set, List, Collection, Binary };
    // For strings: from the first piece to the last, "+" joins included.
    Span span;
    // For a list with entries, 1 + the place in the file's table of entries
    // of a record that holds their count in this field, the entries right
    // after it (Object::Items reads them); 0 for any other value.
    quint32 items = 0;
    Kind kind = Kind::Identifier;
    // For a property's value, how far before it the property's name starts;
    // 0 when that is too far for 16 bits (Object::NameBegin then looks it up).
    quint16 nameDistance = 0;
};

// Its name is read from the text before its value (Object::NameOf), so a
// property keeps no more than its value.
struct Property
{
    Value value;
};

// A property whose name starts too far before its value for Value to tell:
// by its place in the table of properties, in order.
struct FarName
{
    quint32 property;
    qint32 nameBegin;
};

struct Object;
class FormFile;

// An object's children in file order: objects are kept in the order they are
// written, each followed by all it holds, so a child is found from its
// parent and the next child from it, with no link kept.
class ChildList
{
public:
    class iterator
    {
    public:
        using value_type = Object;
        using difference_type = std::ptrdiff_t;
        using reference = const Object &;
        using pointer = const Object *;
        using iterator_category = std::forward_iterator_tag;
        iterator(const Object *at = nullptr) : at(at) {}
        const Object &operator*() const { return *at; }
        const Object *operator->() const { return at; }
        inline iterator &operator++();
        iterator operator++(int)
        {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator &other) const { return at == other.at; }

    private:
        const Object *at;
    };
    ChildList(const Object *first, const Object *end) : first(first), last(end) {}
    iterator begin() const { return first; }
    iterator end() const { return last; }
    // Counted by walking them: no count is kept, for records as small as can be.
    size_t size() const { return size_t(std::distance(begin(), end())); }
    bool empty() const { return first == last; }

private:
    const Object *first;
    const Object *last;
};

// What an object finds in front of the file's table of objects: where the
// file's bytes and its other tables are.
struct Tables
{
    const char *bytes = nullptr;
    qsizetype size = 0;
    const Property *properties = nullptr;
    const Value *entries = nullptr;
    quint32 propertyCount = 0;
    quint32 entryCount = 0;
    const FarName *farNames = nullptr;
    quint32 farNameCount = 0;
};

// A large form has millions of these: no pointer and no copy of a name, only
// places in the file (32 bits) and places in the file's tables. Each object
// knows its own place in the table of objects, and from it the table and the
// file's bytes, so it tells its name, properties and children by itself.
struct Object
{
    enum class Kind : quint8 { Object, Inherited, Inline };
    qint32 begin = 0; // where its keyword starts
    quint32 index = 0; // in the table of objects, where the file's form is 0
    quint32 descendants = 0; // the objects within it, at any depth, which follow it
    quint32 propertyFirst = 0; // in the table of properties
    quint32 propertyCount = 0;
    // The name's length, where the class starts from the keyword and its
    // length, a byte each; the name stands one space after the keyword. All
    // three are Overflow when one does not fit or the name stands elsewhere,
    // for the header to be read again from the text.
    static constexpr quint8 Overflow = 0xFF;
    quint8 nameLength = 0;
    quint8 classOffset = 0;
    quint8 classLength = 0;
    Kind kind = Kind::Object;

    // As written: empty for an object without a name.
    std::string_view Name() const
    {
        if (nameLength == 0)
            return {};
        if (nameLength == Overflow)
            return HeaderName(false);
        return {Text() + NameBegin(), nameLength};
    }
    std::string_view ClassName() const
    {
        if (classLength == 0)
            return {};
        if (classLength == Overflow)
            return HeaderName(true);
        return {Text() + begin + classOffset, classLength};
    }
    ChildList Children() const { return {this + 1, this + 1 + descendants}; }
    // Kept by the file: all of them, or those the caption walk reads (Keep).
    std::span<const Property> Properties() const
    {
        if (propertyCount == 0)
            return {};
        return {TablesOf().properties + propertyFirst, propertyCount};
    }
    // The property as loading leaves it: the last of that name.
    const Property *Find(std::string_view propertyName) const;
    // Where a property's name starts.
    qsizetype NameBegin(const Property &property) const
    {
        const quint16 distance = property.value.nameDistance;
        return distance != 0 ? property.value.span.begin - distance : FarNameBegin(property);
    }
    // A property's name, dotted as written: "Items.Strings". Found back from
    // its value, most often as "Name = value".
    std::string_view NameOf(const Property &property) const
    {
        const char *text = Text();
        const qsizetype value = property.value.span.begin;
        const qsizetype name = NameBegin(property);
        if (value - name > 3 && text[value - 1] == ' ' && text[value - 2] == '='
            && text[value - 3] == ' ' && IsNameEnd(text[value - 4]))
            return {text + name, size_t(value - 3 - name)};
        return NameBefore(property);
    }
    // A list's entries, of this object's properties (at any depth of lists).
    std::span<const Value> Items(const Value &list) const
    {
        if (list.items == 0)
            return {};
        const Value *counted = TablesOf().entries + (list.items - 1);
        return {counted + 1, counted->items};
    }
    // The bytes of the file the object was read from.
    const char *Text() const { return TablesOf().bytes; }
    // Objects stand in one table from the first on, with the tables in front.
    const Tables &TablesOf() const
    {
        return *reinterpret_cast<const Tables *>(reinterpret_cast<const char *>(this - index)
                                                 - sizeof(Tables));
    }

private:
    qsizetype NameBegin() const { return begin + (kind == Kind::Inherited ? 9 : 6) + 1; }
    static bool IsNameEnd(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }
    std::string_view NameBefore(const Property &property) const;
    qsizetype FarNameBegin(const Property &property) const;
    std::string_view HeaderName(bool className) const;
};

inline ChildList::iterator &ChildList::iterator::operator++()
{
    at += 1 + at->descendants;
    return *this;
}

// Where an object's own properties stand: the first one's name (-1 for none),
// and the end of the last one's value, or of the header for none. Read again
// from the object's text, for the rare property added to it, rather than kept
// for every object.
struct PropertyPlaces
{
    qsizetype firstBegin = -1;
    qsizetype end = 0;
};
PropertyPlaces PlacesOf(const FormFile &file, const Object &object);

// Property names compare as the language does: ASCII letters in either case.
bool SamePropertyName(std::string_view name, std::string_view other);

// Line and column, both from 1; lines end at CR LF, LF or CR, and the column
// counts characters.
struct Location
{
    int line = 1;
    int column = 1;
};

// Why a file could not be read, and where.
struct FormError
{
    QString path;
    std::optional<Location> location;
    QString message;
    // "path:line:column: error: message", as compilers print it.
    QString Text() const;
};

// Which properties a reader keeps: every one (for building the form), or only
// those the caption walk, its checks and its rewrite read, which is all the
// command line needs. Every property is read and checked either way; a file
// read with Keep::Captions is not for building a form from.
enum class Keep { All, Captions };

// Whether Keep::Captions keeps a property of that name.
bool WalkReads(std::string_view propertyName);

// Where a file's objects, properties and list entries live: blocks that never
// move, shared by copies of the file, so every view into them stays valid as
// long as any copy does.
class Store;

// What a file not read holds: an object with nothing in it.
inline const Object NoObject {};

class FormFile
{
public:
    QString path; // as shown in messages
    QByteArray nativePath; // as the system names the file: opened and replaced by it
    QByteArray bytes;
    Encoding encoding = Encoding::Utf8;
    qsizetype bodyBegin = 0; // past a byte-order mark
    std::shared_ptr<const Store> store;
    qsizetype objects = 0; // in the file, the root among them
    // Whether some object sets its Caption more than once: only then is any
    // Caption overridden, and the rows need not be looked at for one.
    bool captionSetAgain = false;

    // The file's form: the first object of the file. An empty object for a
    // file not read.
    const Object &Root() const { return *root; }
    const Object *root = &NoObject;

    Location LocationOf(qsizetype offset) const;
    // The decoded text of a string value.
    QString Text(const Value &value) const;
    // A string value's runs of pieces, one each side of every "+".
    std::vector<StringSegment> Segments(const Value &value) const;
    // The decoded text of one run.
    QString Text(Span segment) const;
    // The file's own line ending (CR LF, LF or CR), for new lines.
    QByteArray LineEnding() const;

    // Every LineStep bytes from bodyBegin, the number of the line that holds
    // that byte. The reader makes them as it passes the line breaks, so a
    // place is counted from at most LineStep bytes before it, bytes near what
    // is reported of it, rather than from the file's text long out of the
    // cache; past where the reader got, they are made as places are asked for.
    static constexpr qsizetype LineStep = 256;
    mutable std::vector<qint32> lineMarks;

private:
    struct LineMark
    {
        qsizetype start;
        qsizetype line;
    };
    // The last place asked for, with its line: the next, mostly a little
    // further on, is counted on from it rather than from its mark.
    mutable qsizetype lastOffset = -1;
    mutable LineMark lastLine {0, 1};
};

// The lexical pass alone: the least any reader of the format does. Returns the
// number of tokens, or the error's offset and message.
struct TokenizeResult
{
    qsizetype tokens = 0;
    std::optional<std::pair<qsizetype, QString>> error;
};
TokenizeResult Tokenize(const QByteArray &bytes, qsizetype begin);

// The simple value (a string with its "+" joins, a number or an identifier)
// that starts exactly at `begin`, as the reader reads it: its kind and end.
struct ValueAt
{
    Value::Kind kind;
    qsizetype end;
};
std::optional<ValueAt> ReadValueAt(const QByteArray &bytes, qsizetype begin);

// Deepest nesting of objects, lists and collections a file may have.
constexpr int MaxDepth = 256;

// A .dfm file without a byte-order mark is in the given code page; any other
// file is UTF-8.
std::variant<FormFile, FormError> Parse(const QString &path, QByteArray bytes,
                                        const Encoding &ansi = Encoding::Windows1252,
                                        Keep keep = Keep::All);
std::variant<FormFile, FormError> Read(const QByteArray &nativePath,
                                       const Encoding &ansi = Encoding::Windows1252,
                                       Keep keep = Keep::All);
std::variant<FormFile, FormError>
Read(const QString &path, const Encoding &ansi = Encoding::Windows1252, Keep keep = Keep::All);

// A path as a message shows it: UTF-8, with each byte that is not valid UTF-8
// written as \xNN, so every name can be told and none is mistaken for another.
QString DisplayPath(const QByteArray &nativePath);

// No form file comes near this size; anything larger is refused unread.
constexpr qint64 MaxFileSize = qint64(1) << 30;

// The bytes of the regular file a path names (symbolic links followed), with
// its status. Anything else is refused unopened, so a FIFO or a device never
// blocks or floods the reader. On failure, what is wrong with the file, said of
// it: "is a FIFO, not a form file", "cannot be opened: Permission denied".
std::optional<QString> ReadRegularFile(const QByteArray &nativePath, QByteArray &bytes,
                                       struct stat &status);

// Whether the regular file a path names holds exactly the bytes, compared a
// piece at a time as it is read, so no second copy of the file is held; with
// its status, or what is wrong with it as ReadRegularFile says it.
std::optional<QString> CompareRegularFile(const QByteArray &nativePath, const QByteArray &expected,
                                          bool &same, struct stat &status);

// Encoding of string bytes, both ways.
// Where bytes stop being valid in the encoding, if they do.
std::optional<qsizetype> FirstInvalidByte(const Encoding &encoding, const char *data,
                                          qsizetype size);
// Every character as it is: a leading U+FEFF is text here, not a byte-order mark.
QString Decode(const Encoding &encoding, const char *data, qsizetype size);
// Whether the encoding can hold the character (a code point: one unit or a
// surrogate pair); control characters are always written as character codes.
bool CanWrite(const Encoding &encoding, QStringView character);
// A string value in the file's syntax: quoted runs and #nnn codes.
QByteArray EncodeString(const Encoding &encoding, QStringView text);

} // namespace formfile
