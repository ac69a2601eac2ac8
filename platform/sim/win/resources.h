// Module resources of the simulated machine: string tables.
//
// A module's string table comes from the compiled resource file (.res) of its .rc, registered
// with sim::addResources. LoadString copies at most size - 1 characters and a terminator and
// returns the count copied; an id without a string gives 0 and an empty buffer. With size 0,
// LoadStringW stores a read-only pointer to the (unterminated) string and returns its length.
//
// Failures and their last-error values:
//   an unknown module handle       ERROR_RESOURCE_DATA_NOT_FOUND
//   an id without a string         ERROR_RESOURCE_NAME_NOT_FOUND
//   no buffer                      ERROR_INVALID_PARAMETER
#pragma once

#include "base.h"

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
