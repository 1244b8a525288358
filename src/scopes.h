// What competes with what: which captions of a form can be on screen at the same
// time, so that one Alt plus a letter could reach either of them.
//
// A form is a tree of scopes. The form itself is one; a page control (or
// notebook) shown in a scope holds one scope per page, and only one page is ever
// shown. Two rows compete unless they sit on different pages of one page
// control. A menu level is a set of its own, seen with nothing else. A form with
// a single scope is the flat rule: every row competes with every other.
#pragma once

#include <QtGlobal>
#include <vector>

namespace shortcuts {

// How a row's caption takes part in the analysis.
enum class Part : quint8 {
    Competes, // its letter takes the key among the rows it is seen with
    Hidden, // the caption is not shown, yet a letter it has still takes the key
    Inert, // its letter reaches nothing, as on a label without a target
    Literal, // shows "&" as it is: it has no letter, and no command changes it
};

class Scopes
{
public:
    using Id = qint32;
    // The form's own scope, where every row is unless told otherwise.
    static constexpr Id Form = 0;

    Scopes() : nodes(1) {}

    // A page control shown in a scope, and one of its pages (a scope).
    Id AddPages(Id scope) { return AddNode(scope, true); }
    Id AddPage(Id pages) { return AddNode(pages, false); }
    // A set seen with nothing else, such as one level of a menu.
    Id AddSet() { return AddNode(-1, false); }

    // Four bytes: a large form has a million rows. No form has 2^29 scopes:
    // each takes an object of its own, and objects take bytes of the file.
    struct Row
    {
        Row() = default;
        Row(Id scope, Part part) : scope(scope), part(part) {}
        Id scope : 30 = Form;
        Part part : 2 = Part::Competes;
    };
    // The rows in table order; a row beyond them competes in the form's scope.
    std::vector<Row> rows;

    Row RowAt(size_t row) const { return row < rows.size() ? rows[row] : Row {}; }

    // Whether two rows (from 0) can be seen together with letters that take keys.
    bool Compete(size_t a, size_t b) const;

    // The same rows and parts, all in the form's scope: the form as one set.
    Scopes Flattened() const;

    struct Node
    {
        Id parent = -1; // a scope's page control, or a page control's scope
        bool pages = false; // a page control rather than a scope
    };
    const std::vector<Node> &Nodes() const { return nodes; }

private:
    Id AddNode(Id parent, bool pages)
    {
        nodes.push_back({parent, pages});
        return Id(nodes.size() - 1);
    }
    std::vector<Node> nodes;
};

// Whether the part lets a row's letter take a key.
constexpr bool TakesKeys(Part part)
{
    return part == Part::Competes || part == Part::Hidden;
}

} // namespace shortcuts
