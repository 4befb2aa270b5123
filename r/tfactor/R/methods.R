# Methods of class tfactor_run: print, summary, as.data.frame (the plots are in plot.R).

tables <- c("trend", "samples", "effort", "longterm", "periods", "weights", "frequencies",
            "locations")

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
  sig <- lt[!is.na(lt$trend) & lt$trend %in% c("decrease", "increase") & !is.na(lt$slope), ,
            drop = FALSE]
  cols <- c("species", "slope", "slope_p", "change")
  dec <- sig[sig$trend == "decrease", cols, drop = FALSE]
  inc <- sig[sig$trend == "increase", cols, drop = FALSE]
  dec <- utils::head(dec[order(dec$slope), , drop = FALSE], n)
  inc <- utils::head(inc[order(-inc$slope), , drop = FALSE], n)
  rownames(dec) <- NULL
  rownames(inc) <- NULL
  structure(list(numbers = object$numbers, settings = object$settings,
                 trends = table(factor(lt$trend, c("decrease", "stable", "increase",
                                                   "insufficient")),
                                useNA = "always", dnn = NULL),
                 declines = dec, increases = inc),
            class = "summary.tfactor_run")
}

print.summary.tfactor_run <- function(x, ...) {
  n <- x$numbers
  s <- x$settings
  cat(sprintf("tfactor run: target phi %s, benchmark limit %s, %d nearest, %d neighbours\n",
              format(s$phi), format(s$benchmark), s$nearest_used, s$neighbours_used))
  cat(n$summary, sep = "\n")  # the engine's own summary lines
  tr <- x$trends  # every category; the engine's lines above have them as a line
  show <- function(title, d) {
    cat(title, if (!nrow(d)) " none", "\n", sep = "")
    for (k in seq_len(nrow(d)))
      cat(sprintf("  %s (slope %+.3g, p %.2g)\n", as.character(d$species[k]), d$slope[k],
                  d$slope_p[k]))
  }
  show("Steepest significant declines:", x$declines)
  show("Steepest significant increases:", x$increases)
  if (tr[["insufficient"]] > 0)
    cat(sprintf("  (%d species with insufficient data left out of these lists)\n",
                tr[["insufficient"]]))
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
