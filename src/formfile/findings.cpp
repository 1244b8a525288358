#include "formfile/findings.h"

#include "analysis.h"
#include "formfile/commandline.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>
#include <QUrl>

namespace findings {

namespace {

const std::vector<Rule> TheRules = {
    {rule::RepeatedLetter, Severity::Warning,
     "A caption's shortcut letter repeats one that an earlier caption of the same form uses.",
     "Two captions that can be on screen together mark the same letter with \"&\", so Alt and "
     "that letter reaches only one of them, or moves the focus between them and presses none. "
     "Give one of the captions another letter (the optimizer's Autoassign or `quellmar "
     "--autoassign` picks a free one), or remove its \"&\" if it wants no shortcut."},
    {rule::MissingLetter, Severity::Off, "A caption has no shortcut letter.",
     "The caption marks no letter with \"&\", so no Alt key reaches its control. `quellmar "
     "--autoassign` gives it the leftmost free letter of its caption. A control that should have "
     "no shortcut is listed under [no-shortcut] in .quellmar.toml (the optimizer's No shortcut "
     "records it there), and is then not reported."},
    {rule::LabelWithoutTarget, Severity::Warning,
     "A label marks a shortcut letter but has no control to pass it to.",
     "A label's shortcut only works through the control named in its FocusControl property. "
     "Without one, Alt and the letter does nothing, yet the letter looks taken. Set the label's "
     "FocusControl, or remove the \"&\" from its caption."},
    {rule::HiddenLetter, Severity::Warning,
     "A caption marks a shortcut letter that is never shown or never reaches its control.",
     "The control does not show its caption's \"&\" as a shortcut (for example ShowAccelChar is "
     "false), so the letter is neither underlined nor usable. Turn the shortcut display on, or "
     "remove the \"&\" from its caption."},
    {rule::CaptionSetTwice, Severity::Note, "An object sets its Caption more than once.",
     "Loading sets the properties in turn, so only the last Caption of an object is shown; the "
     "optimizer and the checker read and change that one. Remove the Caption lines before it, "
     "so that the file says what the form shows."},
};

// A form file's path as a SARIF artifact URI: relative paths stay relative to
// the checked folder (GitHub resolves them against the repository), absolute
// ones become file URIs.
QString ArtifactUri(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (clean.startsWith(QLatin1String("./")))
        clean = clean.mid(2);
    const QByteArray encoded = QUrl::toPercentEncoding(clean, "/");
    if (QDir::isAbsolutePath(clean))
        return QLatin1String("file://") + QString::fromLatin1(encoded);
    return QString::fromLatin1(encoded);
}

QJsonObject PlaceObject(const formfile::Location &at)
{
    return {{QStringLiteral("line"), at.line}, {QStringLiteral("column"), at.column}};
}

class GnuReport : public Report
{
public:
    explicit GnuReport(QTextStream &out) : out(out) {}
    void Add(const Finding &finding) override { out << GnuLine(finding) << '\n'; }
    void AddUnreadable(const formfile::FormError &) override {}
    void Finish(const Tally &) override { out.flush(); }

private:
    QTextStream &out;
};

// Workflow commands: a property value may not hold ",", ":" or a line break,
// a message no line break.
QString CommandData(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'%', QLatin1String("%25"));
    escaped.replace(u'\r', QLatin1String("%0D"));
    escaped.replace(u'\n', QLatin1String("%0A"));
    return escaped;
}

QString CommandProperty(const QString &text)
{
    QString escaped = CommandData(text);
    escaped.replace(u':', QLatin1String("%3A"));
    escaped.replace(u',', QLatin1String("%2C"));
    return escaped;
}

QString CommandName(Severity severity)
{
    switch (severity) {
    case Severity::Error: return QStringLiteral("error");
    case Severity::Warning: return QStringLiteral("warning");
    default: return QStringLiteral("notice");
    }
}

class GithubReport : public Report
{
public:
    explicit GithubReport(QTextStream &out) : out(out) {}
    void Add(const Finding &finding) override
    {
        out << "::" << CommandName(finding.severity) << " file=" << CommandProperty(finding.file)
            << ",line=" << finding.at.line << ",col=" << finding.at.column
            << ",title=" << CommandProperty(finding.rule) << "::" << CommandData(finding.message)
            << '\n';
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        out << "::error file=" << CommandProperty(error.path);
        if (error.location)
            out << ",line=" << error.location->line << ",col=" << error.location->column;
        out << ",title=unreadable::" << CommandData(error.message) << '\n';
    }
    void Finish(const Tally &) override { out.flush(); }

private:
    QTextStream &out;
};

class JsonReport : public Report
{
public:
    explicit JsonReport(QTextStream &out) : out(out) {}
    void Add(const Finding &finding) override
    {
        QJsonObject object {
            {QStringLiteral("file"), finding.file},
            {QStringLiteral("line"), finding.at.line},
            {QStringLiteral("column"), finding.at.column},
            {QStringLiteral("rule"), finding.rule},
            {QStringLiteral("severity"), SeverityName(finding.severity)},
            {QStringLiteral("letter"), finding.letter},
            {QStringLiteral("caption"), finding.caption},
            {QStringLiteral("control"), finding.control},
            {QStringLiteral("message"), finding.message},
        };
        if (finding.repeats) {
            QJsonObject repeats = PlaceObject(finding.repeats->at);
            repeats.insert(QStringLiteral("caption"), finding.repeats->caption);
            repeats.insert(QStringLiteral("control"), finding.repeats->control);
            object.insert(QStringLiteral("repeats"), repeats);
        }
        if (!finding.scope.isEmpty())
            object.insert(QStringLiteral("scope"), finding.scope);
        found.append(object);
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        QJsonObject object {{QStringLiteral("file"), error.path},
                            {QStringLiteral("message"), error.message}};
        if (error.location) {
            object.insert(QStringLiteral("line"), error.location->line);
            object.insert(QStringLiteral("column"), error.location->column);
        }
        unreadable.append(object);
    }
    void Finish(const Tally &tally) override
    {
        const QJsonObject summary {
            {QStringLiteral("files"), tally.files},
            {QStringLiteral("notes"), tally.notes},
            {QStringLiteral("warnings"), tally.warnings},
            {QStringLiteral("errors"), tally.errors},
            {QStringLiteral("unreadable"), tally.unreadable},
        };
        const QJsonObject document {
            {QStringLiteral("findings"), found},
            {QStringLiteral("unreadable"), unreadable},
            {QStringLiteral("summary"), summary},
        };
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        out.flush();
    }

private:
    QTextStream &out;
    QJsonArray found;
    QJsonArray unreadable;
};

QString SarifLevel(Severity severity)
{
    switch (severity) {
    case Severity::Error: return QStringLiteral("error");
    case Severity::Warning: return QStringLiteral("warning");
    case Severity::Note: return QStringLiteral("note");
    case Severity::Off: break;
    }
    return QStringLiteral("none");
}

QJsonObject SarifLocation(const QString &file, const formfile::Location &at)
{
    const QJsonObject artifact {{QStringLiteral("uri"), ArtifactUri(file)}};
    const QJsonObject region {{QStringLiteral("startLine"), at.line},
                              {QStringLiteral("startColumn"), at.column}};
    return {{QStringLiteral("physicalLocation"),
             QJsonObject {{QStringLiteral("artifactLocation"), artifact},
                          {QStringLiteral("region"), region}}}};
}

class SarifReport : public Report
{
public:
    explicit SarifReport(QTextStream &out) : out(out) {}
    void Add(const Finding &finding) override
    {
        QJsonObject result {
            {QStringLiteral("ruleId"), finding.rule},
            {QStringLiteral("ruleIndex"), RuleIndex(finding.rule)},
            {QStringLiteral("level"), SarifLevel(finding.severity)},
            {QStringLiteral("message"), QJsonObject {{QStringLiteral("text"), finding.message}}},
            {QStringLiteral("locations"), QJsonArray {SarifLocation(finding.file, finding.at)}},
        };
        if (finding.repeats) {
            QJsonObject related = SarifLocation(finding.file, finding.repeats->at);
            related.insert(QStringLiteral("id"), 1);
            related.insert(QStringLiteral("message"),
                           QJsonObject {{QStringLiteral("text"),
                                         QStringLiteral("the caption whose letter it repeats")}});
            result.insert(QStringLiteral("relatedLocations"), QJsonArray {related});
        }
        results.append(result);
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        QJsonObject notification {
            {QStringLiteral("level"), QStringLiteral("error")},
            {QStringLiteral("message"), QJsonObject {{QStringLiteral("text"), error.Text()}}},
        };
        if (error.location)
            notification.insert(QStringLiteral("locations"),
                                QJsonArray {SarifLocation(error.path, *error.location)});
        notifications.append(notification);
    }
    void Finish(const Tally &tally) override
    {
        QJsonArray rules;
        for (const Rule &rule : Rules()) {
            const QString name = QString::fromLatin1(rule.name);
            const QString summary = QString::fromUtf8(rule.summary);
            const QString help = QString::fromUtf8(rule.help);
            rules.append(QJsonObject {
                {QStringLiteral("id"), name},
                {QStringLiteral("name"), name},
                {QStringLiteral("shortDescription"),
                 QJsonObject {{QStringLiteral("text"), summary}}},
                {QStringLiteral("fullDescription"), QJsonObject {{QStringLiteral("text"), help}}},
                {QStringLiteral("help"),
                 QJsonObject {{QStringLiteral("text"), help}, {QStringLiteral("markdown"), help}}},
                {QStringLiteral("defaultConfiguration"),
                 QJsonObject {{QStringLiteral("level"), SarifLevel(rule.defaultSeverity)}}},
            });
        }
        const QJsonObject driver {
            {QStringLiteral("name"), QStringLiteral("quellmar")},
            {QStringLiteral("version"), QStringLiteral(QUELLMAR_VERSION)},
            {QStringLiteral("semanticVersion"), QStringLiteral(QUELLMAR_VERSION) + ".0"},
            {QStringLiteral("rules"), rules},
        };
        const QJsonObject invocation {
            {QStringLiteral("executionSuccessful"), tally.unreadable == 0},
            {QStringLiteral("toolExecutionNotifications"), notifications},
        };
        const QJsonObject run {
            {QStringLiteral("tool"), QJsonObject {{QStringLiteral("driver"), driver}}},
            {QStringLiteral("invocations"), QJsonArray {invocation}},
            // Columns count characters, as in every other format.
            {QStringLiteral("columnKind"), QStringLiteral("unicodeCodePoints")},
            {QStringLiteral("results"), results},
        };
        const QJsonObject document {
            {QStringLiteral("$schema"),
             QStringLiteral("https://json.schemastore.org/sarif-2.1.0.json")},
            {QStringLiteral("version"), QStringLiteral("2.1.0")},
            {QStringLiteral("runs"), QJsonArray {run}},
        };
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        out.flush();
    }

private:
    QTextStream &out;
    QJsonArray results;
    QJsonArray notifications;
};

} // namespace

std::vector<Finding> FindingsOf(const formfile::FormFile &file, const formfile::FormWalk &walk,
                                const std::u32string &letters, const shortcuts::Scopes &scopes,
                                const std::vector<bool> &noShortcut, const Severities &severities)
{
    using commandline::Quoted;
    using formfile::CaptionRow;
    using Kind = shortcuts::Finding::Kind;
    // A row's texts are made only for what is reported of it.
    auto rowAt = [&](size_t index) { return formfile::RowOf(file, walk, index); };
    // How the rules count here, settled once for all rows.
    const Severity repeated = severities.Of(QLatin1String(rule::RepeatedLetter));
    const Severity missing = severities.Of(QLatin1String(rule::MissingLetter));
    const Severity withoutTarget = severities.Of(QLatin1String(rule::LabelWithoutTarget));
    const Severity hidden = severities.Of(QLatin1String(rule::HiddenLetter));
    const Severity setTwice = severities.Of(QLatin1String(rule::CaptionSetTwice));

    std::vector<Finding> found;
    auto add = [&](const CaptionRow &row, const char *name, Severity severity) -> Finding & {
        Finding &finding = found.emplace_back();
        finding.severity = severity;
        finding.file = file.path;
        finding.at = file.LocationOf(row.site.Offset());
        finding.rule = QLatin1String(name);
        finding.caption = row.caption;
        finding.control = row.name;
        finding.scope = formfile::WhereText(row);
        return finding;
    };
    // At each Caption of the row's object that a later one overrides.
    auto addOverridden = [&](size_t index) {
        const formfile::CaptionSite site = walk.rows[index].Site(file);
        const formfile::Object *object = site.object;
        if (!object)
            return;
        // Most objects hold one property of a caption's name length at most,
        // and then none is overridden: told without comparing any name.
        int captionLength = 0;
        for (const formfile::Property &property : object->Properties())
            captionLength += object->NameOf(property).size() == std::string_view("Caption").size();
        if (captionLength < 2)
            return;
        const formfile::Property *caption = object->Find("Caption");
        if (!caption || site.value != &caption->value)
            return;
        for (const formfile::Property &property : object->Properties()) {
            if (&property == caption
                || !formfile::SamePropertyName(object->NameOf(property), "Caption"))
                continue;
            Finding &finding = add(rowAt(index), rule::CaptionSetTwice, setTwice);
            finding.at = file.LocationOf(object->NameBegin(property));
            finding.message = QLatin1String("Caption of ") % formfile::NameText(object->Name())
                % QLatin1String(" is set again on line ")
                % QString::number(file.LocationOf(object->NameBegin(*caption)).line)
                % QLatin1String(", and only the last one counts");
        }
    };
    // Row by row: a Caption set twice is told first at its row.
    size_t noted = 0;
    auto noteUpTo = [&](size_t end) {
        for (; noted < end; ++noted) {
            if (setTwice != Severity::Off)
                addOverridden(noted);
        }
    };
    for (const shortcuts::Finding &verdict : shortcuts::Findings(letters, scopes, noShortcut)) {
        noteUpTo(size_t(verdict.row));
        const Severity severity = verdict.kind == Kind::RepeatedLetter ? repeated
            : verdict.kind == Kind::MissingLetter                      ? missing
            : verdict.kind == Kind::LabelWithoutTarget                 ? withoutTarget
                                                                       : hidden;
        if (severity == Severity::Off)
            continue;
        const CaptionRow row = rowAt(size_t(verdict.row - 1));
        const QString letter = verdict.letter ? shortcuts::LetterText(verdict.letter) : QString();
        auto shortcutOf = [&]() -> QString {
            return QLatin1String("shortcut ") % Quoted(letter) % QLatin1String(" of ")
                % Quoted(row.caption) % QLatin1String(" (") % row.name % QChar(u')');
        };
        switch (verdict.kind) {
        case Kind::RepeatedLetter: {
            if (repeated == Severity::Off)
                break;
            const CaptionRow source = rowAt(size_t(verdict.source - 1));
            Finding &finding = add(row, rule::RepeatedLetter, repeated);
            finding.letter = letter;
            finding.repeats
                = Related {file.LocationOf(source.site.Offset()), source.caption, source.name};
            // Where the repeated caption is, when it is not on the form itself.
            const QString where = formfile::WherePhrase(source);
            finding.message = shortcutOf() % QLatin1String(" repeats line ")
                % QString::number(finding.repeats->at.line) % QChar(u' ') % Quoted(source.caption)
                % QLatin1String(" (") % source.name % QChar(u')')
                % (where.isEmpty() ? QString() : QChar(u' ') + where);
            break;
        }
        case Kind::MissingLetter: {
            if (missing == Severity::Off)
                break;
            Finding &finding = add(row, rule::MissingLetter, missing);
            finding.message = QLatin1String("no shortcut in ") % Quoted(row.caption)
                % QLatin1String(" (") % row.name % QChar(u')');
            break;
        }
        case Kind::LabelWithoutTarget: {
            if (withoutTarget == Severity::Off)
                break;
            Finding &finding = add(row, rule::LabelWithoutTarget, withoutTarget);
            finding.letter = letter;
            finding.message
                = shortcutOf() % QLatin1String(" does nothing: the label has no FocusControl");
            break;
        }
        case Kind::HiddenLetter: {
            if (hidden == Severity::Off)
                break;
            Finding &finding = add(row, rule::HiddenLetter, hidden);
            finding.letter = letter;
            finding.message
                = shortcutOf() % QLatin1String(" takes a key, but the caption is not shown");
            break;
        }
        }
    }
    noteUpTo(walk.rows.size());
    return found;
}

QString SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Off: return QStringLiteral("off");
    case Severity::Note: return QStringLiteral("note");
    case Severity::Warning: return QStringLiteral("warning");
    case Severity::Error: return QStringLiteral("error");
    }
    return {};
}

std::optional<Severity> SeverityNamed(QStringView name)
{
    for (Severity severity : {Severity::Off, Severity::Note, Severity::Warning, Severity::Error}) {
        if (name == SeverityName(severity))
            return severity;
    }
    return std::nullopt;
}

const std::vector<Rule> &Rules()
{
    return TheRules;
}

int RuleIndex(QStringView name)
{
    for (size_t i = 0; i < TheRules.size(); ++i) {
        if (name == QLatin1String(TheRules[i].name))
            return int(i);
    }
    return -1;
}

Severities::Severities()
{
    for (const Rule &rule : Rules())
        byRule.push_back(rule.defaultSeverity);
}

Severity Severities::Of(const QString &rule) const
{
    const int index = RuleIndex(rule);
    return index < 0 ? Severity::Off : byRule[size_t(index)];
}

void Severities::Set(const QString &rule, Severity severity)
{
    const int index = RuleIndex(rule);
    if (index >= 0)
        byRule[size_t(index)] = severity;
}

void Tally::Count(Severity severity)
{
    switch (severity) {
    case Severity::Note: ++notes; break;
    case Severity::Warning: ++warnings; break;
    case Severity::Error: ++errors; break;
    case Severity::Off: break;
    }
}

QString Tally::Summary() const
{
    auto counted = [](qint64 count, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    QString text = counted(files, "file", "files") + QLatin1String(": ");
    if (notes > 0)
        text += counted(notes, "note", "notes") + QLatin1String(", ");
    return text + counted(warnings, "warning", "warnings") + QLatin1String(", ")
        + counted(errors, "error", "errors") + QLatin1String(", ")
        + QStringLiteral("%1 unreadable").arg(unreadable);
}

std::optional<Format> FormatNamed(QStringView name)
{
    if (name == QLatin1String("gnu"))
        return Format::Gnu;
    if (name == QLatin1String("json"))
        return Format::Json;
    if (name == QLatin1String("sarif"))
        return Format::Sarif;
    if (name == QLatin1String("github"))
        return Format::Github;
    return std::nullopt;
}

std::unique_ptr<Report> MakeReport(Format format, QTextStream &out)
{
    switch (format) {
    case Format::Gnu: return std::make_unique<GnuReport>(out);
    case Format::Json: return std::make_unique<JsonReport>(out);
    case Format::Sarif: return std::make_unique<SarifReport>(out);
    case Format::Github: return std::make_unique<GithubReport>(out);
    }
    return std::make_unique<GnuReport>(out);
}

QString GnuLine(const Finding &finding)
{
    // Joined piece by piece: a path or caption may hold "%1".
    return finding.file % QChar(u':') % QString::number(finding.at.line) % QChar(u':')
        % QString::number(finding.at.column) % QLatin1String(": ") % SeverityName(finding.severity)
        % QLatin1String(": ") % finding.message % QLatin1String(" [") % finding.rule % QChar(u']');
}

} // namespace findings
