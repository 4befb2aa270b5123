# Methods of class tfactor_run: print, summary, as.data.frame (the plots are in plot.R).

tables <- c("trend", "samples", "effort", "longterm", "weights", "frequencies", "locations")

print.tfactor_run <- function(x, ...) {
  n <- x$numbers
  cat(sprintf("tfactor run: %d samples, %d species, %d periods, %d records, %d weights\n",
              n$samples, n$species, n$periods, n$records, n$weights))
  cat("Tables:")
  for (t in tables) if (!is.null(x[[t]])) cat(sprintf(" %s (%d rows)", t, nrow(x[[t]])))
  cat("\nsummary() for the numbers and the steepest trends, plot() for the factors\n")
  invisible(x)
}

summary.tfactor_run <- function(object, n = 5, ...) {
  lt <- object$longterm
  sig <- lt[!is.na(lt$trend) & lt$trend != "stable" & !is.na(lt$slope), , drop = FALSE]
  cols <- c("species", "slope", "slope_p", "change")
  dec <- sig[sig$trend == "decrease", cols, drop = FALSE]
  inc <- sig[sig$trend == "increase", cols, drop = FALSE]
  dec <- utils::head(dec[order(dec$slope), , drop = FALSE], n)
  inc <- utils::head(inc[order(-inc$slope), , drop = FALSE], n)
  rownames(dec) <- NULL
  rownames(inc) <- NULL
  structure(list(numbers = object$numbers, settings = object$settings,
                 trends = table(factor(lt$trend, c("decrease", "stable", "increase")),
                                useNA = "ifany", dnn = NULL),
                 declines = dec, increases = inc),
            class = "summary.tfactor_run")
}

print.summary.tfactor_run <- function(x, ...) {
  n <- x$numbers
  cl <- n$cleaning
  s <- x$settings
  cat(sprintf("tfactor run: target phi %s, benchmark limit %s, %d nearest, %d neighbours\n",
              format(s$phi), format(s$benchmark), s$nearest_used, s$neighbours_used))
  cat(sprintf("Actual numbers: %d samples, %d species, %d periods, %d records, %d weights, %d benchmark exclusions\n",
              n$samples, n$species, n$periods, n$records, n$weights, n$exclusions))
  cat(sprintf("Cleaning: %s repeated records counted once, %s repeated training pairs\n",
              format(cl$repeated_records), format(cl$repeated_training)))
  few <- function(label, f, more = f$count > length(f$first)) if (f$count > 0)
    cat(sprintf("  %s: %s (%s%s)\n", label, format(f$count), paste(f$first, collapse = ", "),
                if (more) ", ..." else ""))
  few("samples without a location", cl$samples_without_location)
  if (cl$records_without_location > 0)
    cat(sprintf("  records without a location, dropped: %s\n", format(cl$records_without_location)))
  few("records of samples without weights, dropped", cl$records_without_weights,
      length(cl$records_without_weights$first) >= 5)
  few("samples in the weights without records", cl$weight_samples_without_records)
  few("exclusions that name no species", cl$unknown_exclusions)
  if (!is.na(n$phi$percentile))
    cat(sprintf("98.5 percentile of input phi %.2f, target %.2f%s\n", n$phi$percentile,
                n$phi$target,
                if (isTRUE(n$phi$warning)) "  WARNING: the target value of phi may be too small" else ""))
  tr <- x$trends
  cat(sprintf("Long-term trends: %d decreasing, %d stable, %d increasing (p < 0.05)\n",
              tr[["decrease"]], tr[["stable"]], tr[["increase"]]))
  show <- function(title, d) {
    cat(title, if (!nrow(d)) " none", "\n", sep = "")
    for (k in seq_len(nrow(d)))
      cat(sprintf("  %s (slope %+.3g, p %.2g)\n", as.character(d$species[k]), d$slope[k],
                  d$slope_p[k]))
  }
  show("Steepest significant declines:", x$declines)
  show("Steepest significant increases:", x$increases)
  invisible(x)
}

as.data.frame.tfactor_run <- function(x, row.names = NULL, optional = FALSE,
                                      what = "trend", ...) {
  if (!is.character(what) || length(what) != 1 || !what %in% tables || is.null(x[[what]]))
    fail("`what` must name a table of the run: ",
         paste(tables[!vapply(tables, function(t) is.null(x[[t]]), NA)], collapse = ", "))
  d <- x[[what]]
  if (!is.null(row.names)) rownames(d) <- row.names
  d
}
