Profile = {
  name = "Player",
  volume = 0.8,
  keys = { 1, 2, 3 },
}
