library(testthat)
library(tfactor)

test_check("tfactor")
