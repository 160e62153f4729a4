#pragma once

#include <QtGlobal>

namespace vgc {

class GameList;

// Fills `list` with `count` synthetic games with realistic values in every field: titles,
// platforms, years, ratings, multi-line texts, some loans and, with `pictures`, some small
// stored pictures. The same seed gives the same catalog.
void GenerateCatalog(GameList &list, int count, quint64 seed, bool pictures);

} // namespace vgc
