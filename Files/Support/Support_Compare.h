// The three-way comparison of two script values and the ds grid cell operation.
#ifndef RUNNER_SUPPORT_COMPARE_H
#define RUNNER_SUPPORT_COMPARE_H

#include "Files/Code/RValue.h"

#include <cstdint>

// Compares a with b by their kind pair: -1, 0 or 1 (a below, equal to, above b), or -2
// when undefined meets a number, bool, int32, int64 or struct. Numbers are equal within
// epsilon; strict reports array misuse and texts that do not parse. Unset operands are
// always reported. Neither value is changed.
int32_t CompareRValues(const RValue* a, const RValue* b, bool strict, double epsilon);

// Cell operations of the ds grids' region and disk operations.
enum GridCellOp : int32_t {
    GRID_CELL_SET = 1,
    GRID_CELL_ADD = 2,
    GRID_CELL_MULTIPLY = 3,
};

// Applies set, add or multiply of value onto cell in place; any other code does nothing.
void ApplyGridCellOp(int32_t operation, RValue* cell, const RValue* value);

#endif
