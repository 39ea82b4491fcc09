// Where the source and the simulated engine look for their files in a Wine
// prefix, and the writing and removing of such files.
#pragma once

#include <string>

// The settings folder as the source forms it on Windows 6.x, with the
// final backslash.
std::string SettingsFolder();
// C:\windows\TWAIN_32\QLTWAIN\, where the source loads the engine from.
std::string EngineFolder();
// The page folder the engine writes into: the temp path and QL_TWAIN\.
std::string EnginePageFolder();

// Creates every folder on the way to path (a file's or a folder's).
void CreateFolders(const std::string& path);
// Writes text as the whole file, creating its folders; Wine's profile cache
// forgets the file, so the next INI read sees the new text.
void WriteTextFile(const std::string& path, const std::string& text);
// Deletes a folder and everything in it.
void RemoveFolderTree(const std::string& folder);
