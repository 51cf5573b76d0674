#pragma once
// Body parts in the standard's defined terms (Body Part Examined).

#include <string>

// Whether the part has no left and right (HEAD, BRAIN, CHEST, ...), so that
// an object of it carries no Laterality; case and blanks around it do not
// count. An unknown term counts as paired.
bool UnpairedBodyPart(const std::string &part);
