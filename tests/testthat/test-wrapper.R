new_learner <- function(data = two_species(), nb_out = 1L, params = small_params(), seed = 11L) {
  new(Rvantrel:::VantrelWrapper, data, nb_out, params, seed, FALSE)
}

test_that("the stepwise learner enforces its two states", {
  w <- new_learner()
  expect_identical(w$getCurrentGenerationNb(), 0L)
  expect_identical(w$getCurrentFitness(), 0)
  for (call in list(function() w$next_gen(), function() w$describeCurrentGeneration(),
                    function() w$describeBestSystem())) {
    expect_error(call(), "not started!", fixed = TRUE)
  }
  w$start()
  expect_error(w$start(), "already started!", fixed = TRUE)
  expect_identical(w$getCurrentGenerationNb(), 0L)
  expect_identical(w$describeBestSystem()$fit$generations, 0L)
})

test_that("the constructor and methods check their arguments", {
  p <- small_params()
  p$global_params$nb_rules <- NULL
  expect_error(new_learner(params = p), "some parameters are missing", fixed = TRUE)
  expect_error(new(Rvantrel:::VantrelWrapper, two_species(), 1L, small_params(), 1L),
               "no valid constructor available for the argument list", fixed = TRUE)
  w <- new_learner()
  expect_error(w$start(1))
})

test_that("k steps describe the same best system as a one-call search of k generations", {
  d <- two_species()
  p <- small_params(generations = 4)
  w <- new_learner(d, params = p, seed = 5L)
  w$start()
  for (k in 1:4) {
    f <- w$next_gen()
    expect_identical(f, w$getCurrentFitness())
    expect_identical(w$getCurrentGenerationNb(), k)
  }
  one_call <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(d, 1L, p, 5L, FALSE)
  expect_identical(w$describeBestSystem(), one_call)
  twin <- new_learner(d, params = p, seed = 5L)
  twin$start()
  for (k in 1:4) twin$next_gen()
  expect_identical(twin$describeCurrentGeneration(), w$describeCurrentGeneration())
})

test_that("population descriptions name genomes in order", {
  w <- new_learner()
  w$start()
  g <- w$describeCurrentGeneration()
  expect_named(g, c("fitness", "generation_number", "rules_population", "mfs_population"))
  expect_named(g$rules_population, c("individuals", "elite"))
  expect_identical(names(g$rules_population$individuals), paste("genome", 1:20))
  expect_identical(names(g$mfs_population$elite), paste("genome", 1:5))
  expect_named(g$rules_population$elite[[1]], c("rules", "default_rules"))
  expect_named(g$mfs_population$elite[[1]], c("input", "output"))
})

test_that("one threshold serves every output variable", {
  d <- two_species()
  d$y2 <- 1 - d$y
  w <- new_learner(d, nb_out = 2L)
  w$start()
  w$next_gen()
  thresholds <- w$describeBestSystem()$params$fitness_params$output_vars_defuzz_thresholds
  expect_identical(unname(unlist(thresholds)), c(0.5, 0.5))
})
