// The standard controls: the text label, the single-line entry field and the push button.
#pragma once

#include "vcl/button.h"
#include "vcl/edit.h"
#include "vcl/label.h"
