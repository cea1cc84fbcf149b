#pragma once

#include <string>

namespace engine {

enum class FieldType { Text, FixedText, Boolean, Integer };

// A field as a program declares it: its name, type and, for text, the largest number of characters.
struct FieldDefinition {
    std::string name;
    FieldType type;
    int size = 0;
};

// How a column type reads in messages: VARCHAR(200), CHAR(100), BOOLEAN, INTEGER.
std::string DescribeType(FieldType type, int size);

} // namespace engine
