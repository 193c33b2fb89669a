#pragma once
// The random generator of the model animation: visual variety only (which
// idle plays, small timing offsets), never the simulation. One per process.
// Main thread only.
class Random;

Random& GetAnimRandom();
