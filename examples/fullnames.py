#!/usr/bin/env python3
"""Writes the example's CSV files with full names (occurrences.csv, locations.csv,
training.csv, exclude.txt) from the short-name files that the three programs read.
Run from the examples folder; the CSV files are committed, so this is only needed when the
short-name files change."""
import csv

SPECIES = {
    "Aceps": "Acer pseudoplatanus", "Adomo": "Adoxa moschatellina", "Ajure": "Ajuga reptans",
    "Anene": "Anemone nemorosa", "Athfi": "Athyrium filix-femina", "Betpe": "Betula pendula",
    "Brapi": "Brachypodium pinnatum", "Brasy": "Brachypodium sylvaticum",
    "Carbe": "Carpinus betulus", "Cardi": "Carex digitata", "Carefl": "Carex flacca",
    "Caresp": "Carex sp.", "Carfl": "Cardamine flexuosa", "Carpa": "Carex pallescens",
    "Carpe": "Carex pendula", "Carpr": "Cardamine pratensis", "Carre": "Carex remota",
    "Carsp": "Cardamine sp.", "Carsy": "Carex sylvatica", "Conma": "Convallaria majalis",
    "Corav": "Corylus avellana", "Cramo": "Crataegus monogyna", "Dacgl": "Dactylis glomerata",
    "Desce": "Deschampsia cespitosa", "Desfl": "Deschampsia flexuosa",
    "Digpu": "Digitalis purpurea", "Eupca": "Eupatorium cannabinum",
    "Evoeu": "Euonymus europaeus", "Fagsy": "Fagus sylvatica", "Feshe": "Festuca heterophylla",
    "Fesru": "Festuca rubra", "Fessp": "Festuca sp.", "Fraex": "Fraxinus excelsior",
    "Frave": "Fragaria vesca", "Galap": "Galium aparine", "Gerro": "Geranium robertianum",
    "Glehe": "Glechoma hederacea", "Hedhe": "Hedera helix", "Hersp": "Heracleum sphondylium",
    "Hyppe": "Hypericum perforatum", "Ileaq": "Ilex aquifolium", "Junco": "Juncus conglomeratus",
    "Lamga": "Lamium galeobdolon", "Lampu": "Lamium purpureum", "Lonpe": "Lonicera periclymenum",
    "Luzpi": "Luzula pilosa", "Medlu": "Medicago lupulina", "Mensp": "Mentha sp.",
    "Merpe": "Mercurialis perennis", "Moetr": "Moehringia trinervia",
    "Myosc": "Myosotis scorpioides", "Oxaac": "Oxalis acetosella", "Plasp": "Plantago sp.",
    "Poach": "Poa chaixii", "Polmu": "Polygonatum multiflorum", "Polvu": "Polypodium vulgare",
    "Poptr": "Populus tremula", "Potst": "Potentilla sterilis", "Prive": "Primula veris",
    "Pteaq": "Pteridium aquilinum", "Quero": "Quercus robur", "Quesp": "Quercus sp.",
    "Ranac": "Ranunculus acris", "Ranau": "Ranunculus auricomus", "Ranfi": "Ranunculus ficaria",
    "Ranne": "Ranunculus nemorosus", "Ransp": "Ranunculus sp.", "Rosca": "Rosa canina",
    "Rubfr": "Rubus fruticosus", "Rubul": "Rubus ulmifolius", "Rumac": "Rumex acetosa",
    "Salca": "Salix caprea", "Stelho": "Stellaria holostea", "Teusc": "Teucrium scorodonia",
    "Tilco": "Tilia cordata", "Trisp": "Trifolium sp.", "Urtdi": "Urtica dioica",
    "Verch": "Veronica chamaedrys", "Verof": "Veronica officinalis",
    "Viore": "Viola reichenbachiana",
}


def plot(name):
    return "Trois-Fontaines plot " + name[1:]


def words(path):
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= 2:
                yield w


with open("locations.csv", "w", newline="") as f:
    out = csv.writer(f, lineterminator="\n")
    out.writerow(["sample", "x", "y"])
    for w in words("locations.txt"):
        out.writerow([plot(w[0]), w[1], w[2]])
with open("training.csv", "w", newline="") as f:
    out = csv.writer(f, lineterminator="\n")
    out.writerow(["sample", "species"])
    for w in words("training.txt"):
        out.writerow([plot(w[0]), SPECIES[w[1]]])
with open("occurrences.csv", "w", newline="") as f:
    out = csv.writer(f, lineterminator="\n")
    out.writerow(["sample", "species", "period"])
    for w in words("occurrences.txt"):
        out.writerow([plot(w[0]), SPECIES[w[1]], w[2]])
