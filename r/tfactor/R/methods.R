# Methods of class tfactor_run: print, summary, plot, as.data.frame.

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

plot.tfactor_run <- function(x, species = NULL, what = c("factors", "map"),
                             value = "phi_in", ...) {
  what <- match.arg(what)
  if (what == "map") return(invisible(plot_map(x, value, ...)))
  invisible(plot_factors(x, species, ...))
}

# The periods on the slope's axis: their values when every label is a whole number, else
# their positions.
period_axis <- function(p) {
  s <- trim(as_text(p))
  if (length(s) && all(grepl("^[-+]?[0-9]{1,18}$", s))) as.numeric(s) else seq_along(p)
}

plot_factors <- function(x, species, ...) {
  tr <- x$trend
  lt <- x$longterm
  if (is.null(species)) {
    # The steepest significant trends, else the first species.
    sig <- lt[!is.na(lt$slope_p) & lt$slope_p < 0.05 & !(lt$trend %in% "insufficient"), ,
              drop = FALSE]
    species <- as.character(utils::head(sig$species[order(-abs(sig$slope))], 4))
    if (!length(species)) species <- as.character(utils::head(lt$species, 1))
  }
  species <- as.character(species)
  known <- as.character(unique(tr$species))
  miss <- setdiff(species, known)
  if (length(miss)) fail("no such species in the run: ", paste(miss, collapse = ", "))
  k <- length(species)
  nc <- ceiling(sqrt(k))
  nr <- ceiling(k / nc)
  old <- par(mfrow = c(nr, nc), mar = c(4, 4, 3.5, 1))
  on.exit(par(old))
  for (sp in species) {
    d <- tr[as.character(tr$species) == sp, , drop = FALSE]
    px <- period_axis(d$period)
    g <- factor_geometry(d)
    numeric_axis <- !identical(px, seq_along(d$period))
    plot(px, g$y, ylim = g$ylim, pch = ifelse(g$flagged, 1, 19), xlab = "period",
         ylab = "time factor (+-1 SD, cut at 0)", xaxt = if (numeric_axis) "s" else "n", ...)
    title(main = sp, line = 1.8)
    if (!numeric_axis) axis(1, at = px, labels = as.character(d$period))
    ok <- g$bar
    if (any(ok)) arrows(px[ok], g$lo[ok], px[ok], g$hi[ok], angle = 90, code = 3, length = 0.03)
    if (any(g$off)) points(px[g$off], rep(g$ylim[2], sum(g$off)), pch = 17, col = "firebrick")
    if (any(g$flagged | g$off))
      legend("topright", c("flagged", "off scale"), pch = c(1, 17), col = c("black", "firebrick"),
             cex = 0.7, bty = "n", horiz = TRUE, inset = c(0, -0.12), xpd = TRUE)
    l <- lt[as.character(lt$species) == sp, , drop = FALSE]
    if (nrow(l) && is.finite(l$slope)) {
      a <- mean(d$tfactor) - l$slope * mean(px)
      col <- switch(if (is.na(l$trend)) "stable" else l$trend,
                    decrease = "firebrick", increase = "steelblue", "grey40")
      lines(range(px), a + l$slope * range(px), col = col, lwd = 2)
      mtext(sprintf("slope %+.3g, p %.2g", l$slope, l$slope_p), side = 3, line = 0.5,
            cex = 0.8)
    }
  }
  species
}

# Where the factors of one species' rows go: the scale from 0 to the unflagged factors' upper
# SD ends (all factors' when every one is flagged), flagged factors apart, factors above the
# scale at its top edge, and SD bars cut at 0 and at the top.
factor_geometry <- function(d) {
  fl <- if (is.null(d$flag)) rep("", nrow(d)) else ifelse(is.na(d$flag), "", d$flag)
  flagged <- nzchar(fl)
  fin <- is.finite(d$tfactor)
  use <- if (any(fin & !flagged)) fin & !flagged else fin
  up <- d$tfactor + ifelse(is.finite(d$st_dev), d$st_dev, 0)
  ylim <- range(c(0, d$tfactor[use], up[use]), finite = TRUE)
  if (!(ylim[2] > ylim[1])) ylim[2] <- ylim[1] + 1
  off <- fin & d$tfactor > ylim[2]
  lo <- pmax(0, d$tfactor - d$st_dev)
  hi <- pmin(ylim[2], d$tfactor + d$st_dev)
  list(y = pmin(d$tfactor, ylim[2]), lo = lo, hi = hi, ylim = ylim, flagged = flagged, off = off,
       bar = is.finite(lo) & is.finite(hi) & hi > lo & !off)
}

plot_map <- function(x, value, ...) {
  if (is.null(x$locations))
    fail("the map needs the locations of the samples; this run was given weights only")
  cols <- setdiff(names(x$samples), "sample")
  if (!is.character(value) || length(value) != 1 || !value %in% cols)
    fail("`value` must be a column of the samples table: ", paste(cols, collapse = ", "))
  # Every located sample; those without a value of their own (no weights) are grey.
  m <- merge(x$locations, x$samples[, c("sample", value)], by = "sample", all.x = TRUE)
  v <- m[[value]]
  fin <- is.finite(v)
  nb <- 7
  br <- if (any(fin)) pretty(range(v[fin]), nb) else 0:1
  if (length(unique(br)) < 2) br <- c(br[1] - 0.5, br[1] + 0.5)
  pal <- hcl.colors(length(br) - 1, "viridis")
  bin <- cut(v, br, include.lowest = TRUE)
  col <- ifelse(fin, pal[as.integer(bin)], "grey70")
  old <- par(mar = c(4, 4, 3, 9))
  on.exit(par(old))
  plot(m$x, m$y, col = col, pch = 19, asp = 1, xlab = "x", ylab = "y", main = value, ...)
  lab <- levels(bin)
  lcol <- pal
  if (any(!fin)) {
    lab <- c(lab, "no value")
    lcol <- c(lcol, "grey70")
  }
  usr <- par("usr")
  legend(usr[2], usr[4], legend = lab, col = lcol, pch = 19, cex = 0.8, bty = "n",
         xpd = TRUE, title = value)
  invisible(m)
}
