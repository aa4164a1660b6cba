#pragma once
// The kit's base classes, one header each.
#include "kit/QEL_custom_component.h"
#include "kit/QEL_custom_label.h"
#include "kit/QEL_custom_edit.h"
