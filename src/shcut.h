// A non-visual component the optimizer dialog carries; it has nothing of its own.
#pragma once

#include "vcl/classes.h"

class TParvex : public vcl::TComponent
{
public:
    using TComponent::TComponent;
};
