#pragma once

#include "field_definition.h"

#include <vector>

// The settings table `path`, whose first record the program reads, as its fields are declared:
// name, type and size, in the table's order.
const std::vector<engine::FieldDefinition>& campos_path();
