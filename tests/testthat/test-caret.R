test_that("caret tunes the model over a grid of rule counts, for classes and for numbers", {
  skip_if_not_installed("caret")
  ctrl <- caret::trainControl(method = "cv", number = 2, classProbs = TRUE)
  set.seed(1)
  tuned <- caret::train(Species ~ ., iris, method = vantrel_caret(),
                        tuneGrid = expand.grid(nb_rules = c(2, 4), nb_max_var_per_rule = 2),
                        trControl = ctrl, params = quick_params(max_generations = 3))
  expect_identical(nrow(tuned$results), 2L)
  expect_true(all(tuned$results$Accuracy > 0))
  expect_s3_class(tuned$finalModel, "vantrel")
  expect_identical(tuned$finalModel$search$params$global_params$nb_rules, as.integer(tuned$bestTune$nb_rules))
  cls <- predict(tuned, iris)
  expect_identical(levels(cls), levels(iris$Species))
  p <- predict(tuned, iris, type = "prob")
  expect_identical(names(p), levels(iris$Species))
  expect_equal(rowSums(p), rep(1, 150), ignore_attr = TRUE)
  # varImp() shows the model's own importance, not caret's filter of each predictor.
  own <- vantrel_caret()$varImp(tuned$finalModel)
  imp <- caret::varImp(tuned, scale = FALSE)$importance
  expect_identical(sort(rownames(imp)), sort(rownames(own)))
  expect_equal(imp[rownames(own), "Overall"], own$Overall)

  set.seed(1)
  reg <- caret::train(mtcars[c("wt", "hp", "qsec")], mtcars$mpg, method = vantrel_caret(), tuneLength = 2,
                      trControl = caret::trainControl(method = "cv", number = 2),
                      params = quick_params(max_generations = 3))
  expect_identical(nrow(reg$results), 4L)
  expect_type(predict(reg, mtcars), "double")
  expect_error(caret::train(Species ~ ., iris, method = vantrel_caret(), weights = rep(1, 150),
                            tuneGrid = data.frame(nb_rules = 2, nb_max_var_per_rule = 2),
                            trControl = caret::trainControl(method = "none"),
                            params = quick_params(max_generations = 1)),
               "weights are not supported")
})
