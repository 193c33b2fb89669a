# The game-level harnesses (replaced by their own list).
