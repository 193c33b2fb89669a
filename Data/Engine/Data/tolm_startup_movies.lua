-- The movies the front end plays at a normal start, in order (Escape skips
-- one; "-nomovies" skips them all).
movies = {
	"sample",
}
