// JSON string literals for window texts.
#pragma once
#include <string>

// Appends TEXT as a quoted JSON string. Window texts are ANSI bytes in the process's code page,
// not UTF-8, so every byte from 0x80 up is written as \u00XX: a reader gets one character per
// byte (Latin-1) and can turn the text back into its bytes and decode them with the right code
// page.
void AppendJsonString(std::string &out, const std::string &text);
