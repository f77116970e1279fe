// What a file is, from its first bytes: conversion picks how to make fax
// pages of it, FAX VIEW how to draw it.
#pragma once

#include <string_view>

namespace vestral::fax {

enum class FileKind { Tiff, Pdf, PostScript, Image, Text, Other };

// From the first bytes of a file.
FileKind classifyFile(std::string_view head);

}  // namespace vestral::fax
