// Builds a form of toolkit controls from a form file's objects: each class the
// toolkit has becomes that control, with its bounds, caption, entries, pages
// and children in file order; any other visual class becomes a stand-in frame,
// so the form keeps its shape; non-visual components are left out.
#pragma once

#include "formfile/formfile.h"
#include "vcl/forms.h"

namespace formfile {

// Creates the root object's controls on the form and sizes the form.
void BuildForm(const FormFile &file, vcl::TForm &form);

} // namespace formfile
