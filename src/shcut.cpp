#include "shcut.h"
