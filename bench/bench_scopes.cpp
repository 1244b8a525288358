// Benchmark of the analysis by scopes against the flat analysis of the same rows.
//
//   form        a generated form file: captions on pages of one page control,
//               a main menu with submenus and popup menus
//   flat        marks and Autoassign with every row in one set (--whole-form)
//   scoped      marks and Autoassign by pages and menu levels
//   ratio       scoped/flat, target <= 1.3
//   ns/row      per row and run, the same at every size when the work is linear
//
// Sizes: 10,000 and 100,000 captions (--million adds 1,000,000), one page per
// 100 captions. Times are the best of several runs.

#include "analysis.h"
#include "formfile/captions.h"
#include "formfile/formfile.h"
#include "timing.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// A caption of one or two words; about a third carry a letter already.
QByteArray Caption(QRandomGenerator &random)
{
    static const char *const words[]
        = {"Open",   "Save",  "Close",   "Print",  "Options", "Display", "Grid",   "Font",
           "Colour", "Width", "Height",  "Indent", "Tabs",    "Wrap",    "Undo",   "Redo",
           "Search", "Find",  "Replace", "Keys",   "Editor",  "Markup",  "Gutter", "Code"};
    QByteArray text = words[random.bounded(24)];
    if (random.bounded(2))
        text += QByteArray(" ") + words[random.bounded(24)];
    if (random.bounded(3) == 0)
        text.insert(int(random.bounded(text.size())), '&');
    return text;
}

QByteArray GeneratedForm(int captions)
{
    QRandomGenerator random(100000);
    const int pages = qMax(1, captions / 100);
    const int menuItems = qMin(captions / 10, 2000);
    const int perPage = (captions - menuItems - pages) / pages;
    QByteArray text = "object Form1: TForm\n  Menu = MainMenu1\n"
                      "  object Pages: TPageControl\n    Width = 600\n    Height = 400\n";
    int control = 0;
    for (int page = 0; page < pages; ++page) {
        text += "    object Sheet" + QByteArray::number(page) + ": TTabSheet\n      Caption = '"
            + Caption(random) + "'\n";
        for (int i = 0; i < perPage; ++i) {
            text += "      object C" + QByteArray::number(++control)
                + ": TCheckBox\n        Width = 80\n        Caption = '" + Caption(random)
                + "'\n      end\n";
        }
        text += "    end\n";
    }
    text += "  end\n";
    // A main menu and two popup menus, each of top items with submenus of ten.
    int item = 0;
    for (const char *menu : {"MainMenu1: TMainMenu", "Popup1: TPopupMenu", "Popup2: TPopupMenu"}) {
        text += QByteArray("  object ") + menu + "\n";
        for (int top = 0; top < menuItems / 33; ++top) {
            text += "    object M" + QByteArray::number(++item) + ": TMenuItem\n      Caption = '"
                + Caption(random) + "'\n";
            for (int sub = 0; sub < 10; ++sub)
                text += "      object M" + QByteArray::number(++item)
                    + ": TMenuItem\n        Caption = '" + Caption(random) + "'\n      end\n";
            text += "    end\n";
        }
        text += "  end\n";
    }
    return text + "end\n";
}

double Analyse(const std::vector<QString> &captions, const shortcuts::Scopes &scopes, int runs)
{
    return benchtiming::BestOf(runs, {}, [&] {
        const std::vector<shortcuts::Mark> marks
            = shortcuts::Marks(shortcuts::Letters(captions), {}, scopes);
        const std::vector<shortcuts::Assignment> assigned
            = shortcuts::AutoAssign(captions, {}, scopes);
        if (marks.size() != captions.size() || assigned.size() > captions.size())
            std::abort();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    std::vector<int> sizes {10000, 100000};
    if (application.arguments().contains(QStringLiteral("--million")))
        sizes.push_back(1000000);
    std::printf("%10s %7s %10s %10s %7s %9s %9s\n", "captions", "scopes", "flat ms", "scoped ms",
                "ratio", "flat ns", "scoped ns");
    bool met = true;
    for (const int size : sizes) {
        auto parsed = formfile::Parse(QStringLiteral("generated.lfm"), GeneratedForm(size));
        if (auto *error = std::get_if<formfile::FormError>(&parsed)) {
            std::fprintf(stderr, "%s\n", qPrintable(error->Text()));
            return 2;
        }
        const formfile::FormCaptions walked
            = formfile::WalkForm(std::get<formfile::FormFile>(parsed));
        std::vector<QString> captions;
        captions.reserve(walked.rows.size());
        for (const formfile::CaptionRow &row : walked.rows)
            captions.push_back(row.caption);
        const shortcuts::Scopes flat = walked.scopes.Flattened();
        const int runs = size >= 1000000 ? 3 : 7;
        const double flatTime = Analyse(captions, flat, runs);
        const double scopedTime = Analyse(captions, walked.scopes, runs);
        const double rows = double(captions.size());
        const double ratio = scopedTime / flatTime;
        met = met && ratio <= 1.3;
        std::printf("%10zu %7zu %10.2f %10.2f %7.2f %9.1f %9.1f\n", captions.size(),
                    walked.scopes.Nodes().size(), flatTime * 1e3, scopedTime * 1e3, ratio,
                    flatTime * 1e9 / rows, scopedTime * 1e9 / rows);
    }
    std::printf("target: scoped/flat <= 1.3: %s\n", met ? "met" : "NOT MET");
    return 0;
}
