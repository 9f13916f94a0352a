#pragma once

#include "fit/AnalysisKind.h"

#include <span>
#include <string_view>

// Every analysis the programs offer, in the order sdtfit lists them: the one place where a new
// analysis is registered.
std::span<const AnalysisKind* const> AnalysisKinds();

// The analysis of that name ("rating", "conditions"), or nothing.
const AnalysisKind* FindAnalysisKind(std::string_view name);
